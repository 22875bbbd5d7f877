// The real seed source, read by fresh processes: what the start-up seeds from
// must count from the system's start, not from the program's, so that two
// start-ups apart in time read values apart by as much. (The game clock counts
// from program start and reads about the same at every start-up.)
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "platform.h"

namespace {

const char* const kSelf = "/proc/self/exe"; // started again to read the source afresh

// Starts this program afresh and returns what its UptimeMillisecs() read.
std::optional<int32_t> ReadInAFreshProcess() {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execl(kSelf, kSelf, "--print-uptime", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buffer[64] = {};
    const ssize_t n = read(fds[0], buffer, sizeof(buffer) - 1);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return static_cast<int32_t>(std::strtol(buffer, nullptr, 10));
}

TEST(SeedSource, StartUpsApartInTimeReadValuesApartByAsMuch) {
    using Clock = std::chrono::steady_clock;
    constexpr int kApart = 100; // ms between the first and the last start-up
    const auto before = Clock::now();
    const auto first = ReadInAFreshProcess();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto second = ReadInAFreshProcess(); // a few ms later
    std::this_thread::sleep_for(std::chrono::milliseconds(kApart));
    const auto third = ReadInAFreshProcess();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before).count();
    ASSERT_TRUE(first && second && third) << "the program could not be started again";
    EXPECT_NE(*second, *first);
    EXPECT_GE(platform::ClockDiff(*second, *first), 5);
    EXPECT_GE(platform::ClockDiff(*third, *first), kApart);
    EXPECT_LE(platform::ClockDiff(*third, *first), took + 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--print-uptime") == 0) {
        std::printf("%d\n", platform::UptimeMillisecs());
        return 0;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
