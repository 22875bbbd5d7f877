// Where the program lives, and so where its data is looked up: the directory of
// the executable itself, whatever the current directory, or the installed data
// path relative to it.
#include "program_dir.h"

#include <system_error>

#include "image.h"
#include "system.h"

// The build passes the installed layout's own relative path; this default is the
// usual prefix layout (games/ or bin/ beside share/).
#ifndef VK_DATA_FROM_PROGRAM
#define VK_DATA_FROM_PROGRAM "../share/vorrantekalmire"
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;

bool baseDirKnown = false;
fs::path baseDir;

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `dir` holds a directory called gfx in any letter case, as the game's
// paths are matched.
bool HoldsGfx(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir / "gfx", ec)) return true;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() != 3) continue;
        for (char& c : name) c = FoldCase(c);
        std::error_code typeError;
        if (name == "gfx" && it->is_directory(typeError)) return true;
    }
    return false;
}

} // namespace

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
    // The kernel's link names the real file, so a symlink to the program (in
    // /usr/local/bin, on a desktop) still leads to the program's own tree.
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return fs::path(".");
    return exe.parent_path();
#endif
}

fs::path InstalledDataFromProgram() { return fs::path(VK_DATA_FROM_PROGRAM); }

fs::path DataDirectoryFor(const fs::path& programDir) {
    // Beside the program first: the build tree and the Windows zip.
    if (HoldsGfx(programDir)) return programDir;
    fs::path installed = (programDir / InstalledDataFromProgram()).lexically_normal();
    if (HoldsGfx(installed)) return installed;
    return programDir;
}

void SetBaseDirectory(const fs::path& dir) {
    baseDir = dir;
    baseDirKnown = true;
}

const fs::path& BaseDirectory() {
    if (!baseDirKnown) SetBaseDirectory(DataDirectoryFor(ProgramDirectory()));
    return baseDir;
}

} // namespace platform
