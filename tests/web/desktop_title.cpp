// The desktop program's title screen, as its window shows it under X, saved as
// a PPM for the browser test to compare the page's canvas with.
//   desktop_title GAME OUT.ppm
#include <cstdio>

#include "harness.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: desktop_title GAME OUT.ppm\n");
        return 2;
    }
    e2e::Session s(argv[1]);
    if (!s.WaitForWindow()) {
        std::fprintf(stderr, "desktop_title: the game's window did not show: %s\n",
                     s.Report().c_str());
        return 1;
    }
    // A few frames in, as the page's is taken.
    e2e::Hold(0.3);
    if (!s.Capture().SavePpm(argv[2])) {
        std::fprintf(stderr, "desktop_title: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
