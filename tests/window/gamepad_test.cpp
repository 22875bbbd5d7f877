// Game controllers in the real layer: SDL's virtual pad plugged in after the
// window opened, its events in the input state, the system's arrow following
// the pads' pointer, and the mapping file beside the program.
#include "gamepad.h"

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "input.h"
#include "sdl/gamepad.h"
#include "sdl/testing.h"
#include "virtual_pad.h"
#include "window_fixture.h"

namespace {

using namespace platform;
namespace testing = platform::sdl::testing;
namespace gp = platform::gamepad;
using vpad::VirtualPad;

constexpr int kClientX = 32, kClientY = 32; // the client area's place on the screen

class Pads : public wt::WindowTest {
protected:
    void SetUp() override {
        wt::WindowTest::SetUp();
        SDL_Window* w = testing::Window();
        SDL_RaiseWindow(w);
        SDL_WarpMouseInWindow(w, 100, 100);
        SDL_Delay(20);
        Pump();
        // Without the focus SDL holds a pad's presses back, as for the keyboard.
        ASSERT_EQ(SDL_GetKeyboardFocus(), w) << "the window needs the focus";
    }
    void TearDown() override {
        pad.Unplug();
        second.Unplug();
        Pump();
    }
    static void Pump(int frames = 1) {
        for (int i = 0; i < frames; i++) platform::Present(); // events, then the pads' frame
    }
    // Where the system's arrow is, in the client area's coordinates.
    static SDL_Point Arrow() {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        return {x - kClientX, y - kClientY};
    }
    VirtualPad pad, second;
};

TEST_F(Pads, APadPluggedInAfterTheWindowOpenedPlaysAndItsUnplugLetsGo) {
    ASSERT_EQ(gp::Plugged(), 0);
    for (int round = 1; round <= 2; round++) {
        SCOPED_TRACE(::testing::Message() << "plugged in, time " << round);
        ASSERT_TRUE(pad.Plug()) << SDL_GetError();
        Pump();
        ASSERT_EQ(gp::Plugged(), 1);
        pad.Button(SDL_CONTROLLER_BUTTON_A, true);
        pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -1);
        pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1);
        Pump();
        EXPECT_EQ(KeyHit('1'), 1);
        EXPECT_TRUE(KeyDown('1'));
        EXPECT_TRUE(KeyDown('W'));
        EXPECT_FALSE(KeyDown('S'));
        EXPECT_TRUE(MouseDown(kMouseRight));
        EXPECT_FALSE(KeyDown('6')) << "the left trigger rests";
        pad.Unplug();
        Pump();
        EXPECT_EQ(gp::Plugged(), 0);
        EXPECT_FALSE(KeyDown('1'));
        EXPECT_FALSE(KeyDown('W'));
        EXPECT_FALSE(MouseDown(kMouseRight));
    }
    // Two pads at once: each holds its own.
    ASSERT_TRUE(pad.Plug());
    ASSERT_TRUE(second.Plug());
    Pump();
    ASSERT_EQ(gp::Plugged(), 2);
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    second.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    second.Button(SDL_CONTROLLER_BUTTON_START, true);
    Pump();
    EXPECT_EQ(KeyHit(kKeySpace), 1);
    second.Unplug();
    Pump();
    EXPECT_TRUE(KeyDown('W')) << "the first pad still holds it";
    EXPECT_FALSE(KeyDown(kKeySpace));
}

TEST_F(Pads, TheArrowFollowsTheRightStickAndTheMouseTakesOverWhenItMoves) {
    ASSERT_EQ(MouseX(), 100);
    ASSERT_TRUE(pad.Plug());
    Pump();
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 1);
    Pump(4);
    // The axis is seen in the first of them, and moves the pointer there and after.
    EXPECT_EQ(MouseX(), 100 + 4 * 25);
    EXPECT_EQ(MouseY(), 100);
    SDL_Point a = Arrow();
    EXPECT_EQ(a.x, MouseX());
    EXPECT_EQ(a.y, MouseY());

    // At rest, the warps' own motion events leave the pointer where the pad put it.
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 0);
    Pump(5);
    EXPECT_EQ(MouseX(), 200);
    EXPECT_EQ(MouseY(), 100);

    // The mouse moves: it has the pointer, and the stick goes on from there.
    SDL_WarpMouseGlobal(kClientX + 300, kClientY + 400);
    SDL_Delay(20);
    Pump();
    EXPECT_EQ(MouseX(), 300);
    EXPECT_EQ(MouseY(), 400);
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, 1);
    Pump(20);
    EXPECT_EQ(MouseX(), 300);
    EXPECT_EQ(MouseY(), 599) << "clamped to the frame";
    a = Arrow();
    EXPECT_EQ(a.x, 300);
    EXPECT_EQ(a.y, 599);
}

TEST_F(Pads, AWarpsEchoIsKnownEvenWhenItComesLate) {
    // A pads object of its own, over a screen that maps the frame 1:1.
    sdl::Pads pads;
    pads.Init();
    const sdl::Screen screen;
    ASSERT_TRUE(gp::Plug(1000));
    gp::SetAxis(1000, gp::kRightX, 1);
    input::OnMouseMove(100, 100);
    pads.Frame(testing::Window(), screen, 800, 600); // warps to 125
    pads.Frame(testing::Window(), screen, 800, 600); // and to 150
    gp::Unplug(1000);
    EXPECT_FALSE(pads.IsOwnWarp(140, 100)) << "a place never warped to is the mouse";
    EXPECT_TRUE(pads.IsOwnWarp(125, 100)) << "the first echo, after the second warp";
    EXPECT_TRUE(pads.IsOwnWarp(150, 100));
    EXPECT_FALSE(pads.IsOwnWarp(150, 100)) << "each warp has one echo";
    pads.Frame(testing::Window(), screen, 800, 600);
    gp::Plug(1000);
    gp::SetAxis(1000, gp::kRightX, -1);
    pads.Frame(testing::Window(), screen, 800, 600); // back to 125
    gp::Unplug(1000);
    for (int i = 0; i < 10; i++) pads.Frame(testing::Window(), screen, 800, 600);
    EXPECT_TRUE(pads.IsOwnWarp(125, 100)) << "ten frames late";
    gp::Plug(1000);
    gp::SetAxis(1000, gp::kRightX, 1);
    pads.Frame(testing::Window(), screen, 800, 600); // 150 again
    gp::Unplug(1000);
    for (int i = 0; i < 11; i++) pads.Frame(testing::Window(), screen, 800, 600);
    EXPECT_FALSE(pads.IsOwnWarp(150, 100)) << "an echo lost for good is forgotten";
    pads.Shutdown();
}

TEST_F(Pads, TheMappingFileBesideTheProgramIsReadAndOneThatIsNotThereIsReported) {
    // The build puts a mapping for a made-up pad beside the test program.
    const char* beside = "03000000de1100001111000000000000";
    char* mapping = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(beside));
    ASSERT_NE(mapping, nullptr) << "gamecontrollerdb.txt beside the program was not read";
    EXPECT_NE(std::string(mapping).find("Pad Beside The Program"), std::string::npos) << mapping;
    SDL_free(mapping);

    const auto dir = std::filesystem::temp_directory_path() / "vk-pad-mappings";
    std::filesystem::create_directories(dir);
    const auto file = dir / "gamecontrollerdb.txt";
    std::ofstream(file) << "# a comment, then a mapping of this system and one of another\n"
                        << "03000000de1100002222000000000000,Second Pad,a:b0,b:b1,platform:Linux,\n"
                        << "03000000de1100003333000000000000,Other Pad,a:b0,platform:Windows,\n";
    ::testing::internal::CaptureStderr();
    sdl::Pads::LoadMappings(file);
    sdl::Pads::LoadMappings(dir / "missing.txt");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("missing.txt: cannot read game controller mappings"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("gamecontrollerdb.txt"), std::string::npos) << err;
    mapping = SDL_GameControllerMappingForGUID(
        SDL_JoystickGetGUIDFromString("03000000de1100002222000000000000"));
    EXPECT_NE(mapping, nullptr);
    SDL_free(mapping);
    std::filesystem::remove_all(dir);
}

} // namespace
