// Descriptors 0 to 2 held open from the first moment of the program. Started
// with one of them closed (`game 2>&-`), the next file or socket it opened would
// get that number: the X display connection did, and a report about a missing
// picture went into the X protocol stream, after which no frame was shown.
// They are put on /dev/null before anything else runs; a report to a reader
// that has gone away must not end the game either, so SIGPIPE is ignored.
#include "std_streams.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstdio>

namespace platform {
namespace {

#ifndef _WIN32

void HoldStandardDescriptors(int, char**, char**) {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is taken, which is this one; where /dev/null is
        // missing, the root directory holds the number just as well (every
        // write to it fails, harmlessly).
        int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held < 0) held = open("/", O_RDONLY | O_DIRECTORY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
    signal(SIGPIPE, SIG_IGN);
}

// Run before any other initialiser of the program, shared libraries' included
// (ELF's pre-initialisation array), or as the first constructor elsewhere.
#if defined(__ELF__)
[[gnu::used,
  gnu::section(".preinit_array")]] void (*const holdAtStart)(int, char**,
                                                             char**) = HoldStandardDescriptors;
#else
[[gnu::constructor(101)]] void HoldAtStart() { HoldStandardDescriptors(0, nullptr, nullptr); }
#endif

#endif

} // namespace

void ReportLine(const std::string& line) {
    const std::string text = line + "\n";
#ifndef _WIN32
    // A pipe whose reader has stopped reading would block us once it is full.
    pollfd ready{2, POLLOUT, 0};
    if (poll(&ready, 1, 0) != 1 || !(ready.revents & POLLOUT)) return;
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(2, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
#else
    std::fputs(text.c_str(), stderr);
#endif
}

} // namespace platform
