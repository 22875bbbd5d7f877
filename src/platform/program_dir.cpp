// Where the program lives, and so where its data is looked up: the directory of
// the executable itself, whatever the current directory.
#include <system_error>

#include "image.h"
#include "system.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

bool baseDirKnown = false;
fs::path baseDir;

fs::path ProgramDirectory() {
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return fs::path(".");
        if (n < buffer.size()) {
            buffer.resize(n);
            return fs::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
#else
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return fs::path(".");
    return exe.parent_path();
#endif
}

} // namespace

void SetBaseDirectory(const fs::path& dir) {
    baseDir = dir;
    baseDirKnown = true;
}

const fs::path& BaseDirectory() {
    if (!baseDirKnown) SetBaseDirectory(ProgramDirectory());
    return baseDir;
}

} // namespace platform
