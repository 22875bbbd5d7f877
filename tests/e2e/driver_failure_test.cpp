// The GL stack failing while the game starts, as it does on players' machines:
// no driver that loads, and the driver's shader cache on a full disk. Either
// way the game's own line on stderr says what happened and what to do, and
// the exit status is the one the failure calls for.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool WriteFile(const char* path, const std::string& text) {
    std::ofstream out(path);
    return static_cast<bool>(out << text);
}

// In the child: a mount namespace of its own (as root, or else inside a user
// namespace of its own) with a small tmpfs at `dir`, filled to the last byte.
// The mount goes when the program does.
std::string MountFullTmpfs(const std::string& dir) {
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return Errno("neither root nor a user namespace to mount a tmpfs in");
        if (!WriteFile("/proc/self/setgroups", "deny") ||
            !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return "cannot map our user into the user namespace";
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Errno("cannot make the mounts private");
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
        return Errno("cannot mount a tmpfs");
    const std::string fill = dir + "/fill";
    const int fd = open(fill.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) return Errno("cannot fill the tmpfs");
    const std::vector<char> block(4096, 0);
    while (write(fd, block.data(), block.size()) > 0) {
    }
    const bool full = errno == ENOSPC;
    close(fd);
    return full ? "" : Errno("the tmpfs did not fill");
}

class DriverFailure : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vk-e2e-cache-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        cache_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(cache_, ec);
    }
    std::string cache_;
};

TEST_F(DriverFailure, StartsWithTheGamesOwnLineAndTheFailuresStatus) {
    struct Case {
        const char* name;
        bool fullCache;         // XDG_CACHE_HOME on a full tmpfs
        const char* driverPath; // LIBGL_DRIVERS_PATH, or null for the system's
        int status;             // exit status, or 128 + the signal
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {"no driver that loads",
         false,
         "/nonexistent",
         1,
         {"vorrantekalmire: cannot create an OpenGL 3.3 core context: the OpenGL driver is "
          "missing or unusable",
          "X_GLXCreateContext", "install an OpenGL driver (on Debian: libgl1-mesa-dri)"}},
        // Mesa maps its cache index there and dies of SIGBUS writing into it.
        {"the shader cache on a full disk",
         true,
         nullptr,
         128 + SIGBUS,
         {"vorrantekalmire: the graphics driver crashed (SIGBUS) while the window was being made",
          "a full disk under " + cache_ + ", where the driver keeps its shader cache",
          "or too little memory"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildOptions options;
        options.env = {{"LIBGL_DRIVERS_PATH", c.driverPath},
                       {"XDG_CACHE_HOME", cache_.c_str()},
                       // The cache where Mesa looks by default, whatever this shell says.
                       {"MESA_SHADER_CACHE_DISABLE", nullptr},
                       {"MESA_GLSL_CACHE_DISABLE", nullptr},
                       {"MESA_SHADER_CACHE_DIR", nullptr},
                       {"MESA_GLSL_CACHE_DIR", nullptr}};
        if (c.fullCache) options.prepare = [this] { return MountFullTmpfs(cache_); };
        Child game(GamePath(), options);
        const std::optional<int> status = game.WaitExit(60);
        ASSERT_TRUE(status) << "still running: " << game.Stderr();
        const std::string err = game.Stderr();
        if (*status == ChildOptions::kPrepareFailed)
            GTEST_SKIP() << "no full filesystem to be had here: " << err;
        EXPECT_EQ(*status, c.status) << err;
        for (const std::string& line : c.says)
            EXPECT_NE(err.find(line), std::string::npos) << "missing \"" << line << "\" in:\n"
                                                         << err;
    }
}

} // namespace
} // namespace e2e
