// The window itself: how it opens, close requests, failure to open, the end of
// the program, the clock and the pacing of presents.
#include <SDL.h>

#include <cstdlib>
#include <string>

#include "sdl/testing.h"
#include "window_fixture.h"

namespace {

using namespace platform;
namespace testing = platform::sdl::testing;

class WindowProps : public wt::WindowTest {};

TEST_F(WindowProps, OpensAsTheGameNeedsIt) {
    SDL_Window* w = testing::Window();
    ASSERT_NE(w, nullptr);
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(w, &x, &y);
    SDL_GetWindowSize(w, &width, &height);
    EXPECT_EQ(x, 32);
    EXPECT_EQ(y, 32);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    const Uint32 flags = SDL_GetWindowFlags(w);
    EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
    EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
    EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_FALSE(flags & SDL_WINDOW_BORDERLESS) << "the close box needs a frame";
    EXPECT_FALSE(flags & SDL_WINDOW_FULLSCREEN);
    EXPECT_STREQ(SDL_GetWindowTitle(w), "Vorrantekalmire");
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());

    int doubleBuffer = 0, profile = 0, major = 0, minor = 0;
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
    EXPECT_EQ(doubleBuffer, 1);
    EXPECT_EQ(profile, SDL_GL_CONTEXT_PROFILE_CORE);
    EXPECT_GE(major * 10 + minor, 33);
    EXPECT_EQ(testing::SwapIntervalSet(), 0) << "the swap must not wait for the retrace";
}

TEST_F(WindowProps, CloseRequestsAreOnlyNoted) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(testing::Window());
    for (SDL_Event* e : {&quit, &close}) {
        SCOPED_TRACE(e->type == SDL_QUIT ? "quit" : "window close");
        ASSERT_EQ(SDL_PushEvent(e), 1);
        Present();
        EXPECT_TRUE(testing::CloseRequested());
        EXPECT_TRUE(SDL_GetWindowFlags(testing::Window()) & SDL_WINDOW_SHOWN);
        ClearFrame();
        DrawRect(0, 0, 2, 2);
        EXPECT_TRUE(wt::Shot().Lit(1, 1)) << "the window still draws";
    }
}

TEST_F(WindowProps, ClockCountsMillisecondsFromProgramStart) {
    const int32_t t0 = Millisecs();
    EXPECT_GE(t0, 0);
    EXPECT_LT(t0, 10 * 60 * 1000) << "counted from program start, not system start";
    SDL_Delay(30);
    EXPECT_GE(Millisecs() - t0, 29);
}

TEST_F(WindowProps, PresentsAreSpacedBySixtyHertzSlots) {
    // Only a lower bound: a slow machine may take longer, never less. The first
    // deadline is no earlier than now, each later one at least 16 ms after it.
    const int32_t t0 = Millisecs();
    for (int i = 0; i < 7; i++) Present();
    EXPECT_GE(Millisecs() - t0, 6 * 16);
}

// Death tests run the statement in a fresh copy of this program, before any
// window of the parent could get in the way.
void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

TEST(WindowDeathTest, WithoutADisplayOneLineOnStderrAndStatus1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* driver; // SDL_VIDEODRIVER, empty for SDL's own choice
        const char* message;
    };
    const Case cases[] = {
        {"x11", "^vorrantekalmire: cannot start SDL video: [^\n]+\n$"},
        // SDL's own choice ends at its invisible offscreen driver.
        {"", "^vorrantekalmire: cannot open the window: no display found[^\n]*\n$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.driver ? c.driver : "SDL's choice");
        EXPECT_EXIT(
            {
                SetEnv("SDL_VIDEODRIVER", c.driver);
                SetEnv("DISPLAY", ":nowhere");
                SetEnv("WAYLAND_DISPLAY", "nowhere");
                // A desktop session has one; without it libwayland adds a line of its own.
                SetEnv("XDG_RUNTIME_DIR", ::testing::TempDir().c_str());
                OpenWindow(800, 600);
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

TEST(WindowDeathTest, EndProgramClosesTheWindowWithStatus0) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            OpenWindow(800, 600);
            DrawRect(0, 0, 10, 10);
            Present();
            EndProgram();
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
