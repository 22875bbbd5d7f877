// SDL events into the polled input state: the key table, buttons, focus and
// pointer capture.
#include <SDL.h>

#include "sdl/keymap.h"
#include "sdl/testing.h"
#include "sound_mix.h"
#include "window_fixture.h"

namespace {

using namespace platform;
namespace testing = platform::sdl::testing;

// Two sources feed each row: the keysym, which follows the keyboard layout, and the scancode,
// which names the physical position. A keysym that is a Latin letter wins, so SDLK_a on the Q key
// gives 'A'. When the keysym is no letter or digit of the game's, as 0x43F on the G key or an
// ampersand on the 1 key, the position decides and gives 'G' and '1'.
TEST(KeyTable, SdlKeysBecomeVirtualKeyCodes) {
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        int vk;
    };
    // Expected codes are the Windows virtual-key numbers. Several keys may share one: both Shifts
    // give 0x10, and Return and keypad Enter give 13. A key that is unknown by both names gives 0.
    const Case cases[] = {
        {SDLK_a, SDL_SCANCODE_A, 'A'},
        {SDLK_w, SDL_SCANCODE_W, 'W'},
        {SDLK_a, SDL_SCANCODE_Q, 'A'},         // AZERTY: the letter follows the layout
        {0x43F, SDL_SCANCODE_G, 'G'},          // Cyrillic layout: the position names it
        {SDLK_AMPERSAND, SDL_SCANCODE_1, '1'}, // AZERTY digit row: the position names it
        {SDLK_0, SDL_SCANCODE_0, '0'},
        {SDLK_6, SDL_SCANCODE_6, '6'},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, 32},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 13},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8},
        {SDLK_TAB, SDL_SCANCODE_TAB, 9},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0x10},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0x10},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0x11},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0x11},
        {SDLK_LALT, SDL_SCANCODE_LALT, 0x12},
        {SDLK_RALT, SDL_SCANCODE_RALT, 0x12},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 0x25},
        {SDLK_UP, SDL_SCANCODE_UP, 0x26},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0x27},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, 0x28},
        {SDLK_F1, SDL_SCANCODE_F1, 0x70},
        {SDLK_F12, SDL_SCANCODE_F12, 0x7B},
        {SDLK_F13, SDL_SCANCODE_F13, 0x7C},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, 0x60},
        {SDLK_KP_9, SDL_SCANCODE_KP_9, 0x69},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 0x6E},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0x6B},
        {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 0x6F},
        {SDLK_INSERT, SDL_SCANCODE_INSERT, 0x2D},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, 0x2E},
        {SDLK_HOME, SDL_SCANCODE_HOME, 0x24},
        {SDLK_END, SDL_SCANCODE_END, 0x23},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0x21},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0x22},
        {SDLK_PAUSE, SDL_SCANCODE_PAUSE, 0x13},
        {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 0x14},
        {SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0xBA},
        {SDLK_MINUS, SDL_SCANCODE_MINUS, 0xBD},
        {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
    };
    // The scancode's name is printed on failure because the vk number alone would not tell left
    // from right Shift, for instance.
    for (const Case& c : cases)
        EXPECT_EQ(sdl::VirtualKey(c.sym, c.scancode), c.vk) << SDL_GetScancodeName(c.scancode);
}

TEST(KeyTable, MouseButtonsAreNumberedAsTheGameCountsThem) {
    EXPECT_EQ(sdl::GameButton(SDL_BUTTON_LEFT), kMouseLeft);
    EXPECT_EQ(sdl::GameButton(SDL_BUTTON_RIGHT), kMouseRight);
    EXPECT_EQ(sdl::GameButton(SDL_BUTTON_MIDDLE), kMouseMiddle);
    // A side button has no number in the game, so it maps to 0 rather than to one of the three
    // known buttons.
    EXPECT_EQ(sdl::GameButton(SDL_BUTTON_X1), 0);
}

// Builds SDL events by hand and queues them for the real window. Nothing reaches the input state
// until testing::PumpEvents() runs, so a test can put several events in one batch and check what
// is left after all of them.
class Events : public wt::WindowTest {
protected:
    Uint32 id() { return SDL_GetWindowID(testing::Window()); }
    // The event starts zeroed, so its modifiers are KMOD_NONE; a press with Ctrl has to be built
    // separately, as the mute test does. SDL_PushEvent copies the event, which lets it be a local.
    void Key(Uint32 type, SDL_Keycode sym, SDL_Scancode sc, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = id();
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = sc;
        SDL_PushEvent(&e);
    }
    void Button(Uint32 type, Uint8 button) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = id();
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    void Window(Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id();
        e.window.event = event;
        SDL_PushEvent(&e);
    }
};

// Covers the two views of a key: KeyHit counts presses, KeyDown tells the state now. One press and
// two auto-repeats still count as one hit.
TEST_F(Events, KeysAreCountedOncePerPressAndHeldUntilReleased) {
    Key(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W);
    Key(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W, true); // auto-repeat
    Key(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W, true);
    testing::PumpEvents();
    EXPECT_TRUE(KeyDown('W'));
    EXPECT_EQ(KeyHit('W'), 1);
    Key(SDL_KEYUP, SDLK_w, SDL_SCANCODE_W);
    // Press and release arrive in the same batch, so the key is already up when the state is read,
    // yet the hit must survive: a tap shorter than a frame is not lost.
    Key(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    Key(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    testing::PumpEvents();
    EXPECT_FALSE(KeyDown('W'));
    EXPECT_EQ(KeyHit(kKeyEscape), 1);
    EXPECT_FALSE(KeyDown(kKeyEscape));
}

// The steps run in order and each starts from the mute state the previous one left: a plain press
// turns it on, its repeat and release change nothing, the next press turns it off, and Ctrl+M
// leaves it off.
TEST_F(Events, MTogglesTheMuteAndTheGameNeverSeesIt) {
    // The mute flag outlives a single test, so it is set to a known value here and cleared again
    // at the end.
    sound::SetMuted(false);
    struct Step {
        Uint32 type;
        bool repeat;
        Uint16 mod;
        bool mutedAfter;
    } steps[] = {
        {SDL_KEYDOWN, false, KMOD_NONE, true}, {SDL_KEYDOWN, true, KMOD_NONE, true},
        {SDL_KEYUP, false, KMOD_NONE, true},   {SDL_KEYDOWN, false, KMOD_NONE, false},
        {SDL_KEYUP, false, KMOD_NONE, false},  {SDL_KEYDOWN, false, KMOD_LCTRL, false},
    };
    for (const Step& step : steps) {
        SDL_Event e{};
        e.type = step.type;
        e.key.windowID = id();
        e.key.state = step.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = step.repeat;
        e.key.keysym.sym = SDLK_m;
        e.key.keysym.scancode = SDL_SCANCODE_M;
        e.key.keysym.mod = step.mod;
        SDL_PushEvent(&e);
        testing::PumpEvents();
        EXPECT_EQ(sound::IsMuted(), step.mutedAfter);
    }
    // Ctrl+M is left to the game as the letter; the plain M's were never its.
    EXPECT_EQ(KeyHit('M'), 1);
    Key(SDL_KEYUP, SDLK_m, SDL_SCANCODE_M);
    testing::PumpEvents();
    // Reading KeyHit above took the count back to 0, and a release adds nothing to it.
    EXPECT_EQ(KeyHit('M'), 0);
    sound::SetMuted(false);
}

TEST_F(Events, PointerAndButtons) {
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = id();
    move.motion.x = 123;
    move.motion.y = 45;
    SDL_PushEvent(&move);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE);
    testing::PumpEvents();
    EXPECT_EQ(MouseX(), 123);
    EXPECT_EQ(MouseY(), 45);
    EXPECT_FALSE(MouseDown(kMouseLeft));
    EXPECT_TRUE(MouseDown(kMouseRight));
    EXPECT_TRUE(MouseDown(kMouseMiddle));
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT);
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE);
    testing::PumpEvents();
    EXPECT_FALSE(MouseDown(kMouseRight));
    EXPECT_FALSE(MouseDown(kMouseMiddle));
}

// The focus event is queued last, so the presses are already recorded when it is handled. Both the
// held states and the pending hit count must go; otherwise a key released while another window had
// the focus would seem stuck.
TEST_F(Events, GainingOrLosingFocusForgetsKeysAndButtons) {
    for (Uint8 focus : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}) {
        SCOPED_TRACE(focus == SDL_WINDOWEVENT_FOCUS_LOST ? "lost" : "gained");
        Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A);
        Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
        Window(focus);
        testing::PumpEvents();
        EXPECT_FALSE(KeyDown('A'));
        EXPECT_EQ(KeyHit('A'), 0);
        EXPECT_FALSE(MouseDown(kMouseLeft));
    }
}

TEST_F(Events, AHeldButtonCapturesThePointer) {
    // Moves the real pointer: positions outside the window are reported only
    // while a button holds the capture.
    SDL_Window* w = testing::Window();
    SDL_RaiseWindow(w);
    SDL_WarpMouseInWindow(w, 100, 100);
    // The warp's motion event comes back through the window system, so it gets 20 ms to arrive
    // before the pump.
    SDL_Delay(20);
    testing::PumpEvents();
    ASSERT_EQ(SDL_GetKeyboardFocus(), w) << "capturing needs the window to have focus";
    ASSERT_EQ(MouseX(), 100);

    // The press is synthetic, but the capture it causes is real, as the window flag shows.
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    testing::PumpEvents();
    EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_MOUSE_CAPTURE);
    SDL_WarpMouseGlobal(950, 700); // screen pixels; the client area starts at (32, 32)
    SDL_Delay(20);
    testing::PumpEvents();
    // 950 - 32 = 918 and 700 - 32 = 668: the mouse position is passed on as it is, not clamped to
    // the client area.
    EXPECT_EQ(MouseX(), 950 - 32);
    EXPECT_EQ(MouseY(), 700 - 32);

    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    testing::PumpEvents();
    EXPECT_FALSE(SDL_GetWindowFlags(w) & SDL_WINDOW_MOUSE_CAPTURE);
    // A different spot from the captured one, so that a position left over from before (918)
    // cannot be mistaken for the new one (968).
    SDL_WarpMouseGlobal(1000, 740);
    SDL_Delay(20);
    testing::PumpEvents();
    EXPECT_NE(MouseX(), 1000 - 32) << "without capture the pointer outside is not followed";
    // Brings the real pointer back inside the window, since it is shared with whatever runs next.
    SDL_WarpMouseInWindow(w, 100, 100);
}

} // namespace
