// The headless twin's controls, for tests: scripted input, a fake clock that the
// pacing advances, and a record of every draw call with its effective state and
// of every sound call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../gamepad.h"
#include "../platform.h"
#include "../touch.h"

namespace platform::headless {

struct DrawCall {
    enum Kind { kImage, kRect, kText } kind = kImage;
    const ImageData* image = nullptr; // kImage; null when the holder had no image
    std::string file;                 // kImage: the image's file, empty for null
    int frame = 0;                    // kImage
    float x = 0, y = 0;               // drawing point
    float w = 0, h = 0;               // kRect
    float handleX = 0, handleY = 0;   // kImage
    std::string text;                 // kText
    int r = 255, g = 255, b = 255;    // colour after clamping
    float scaleX = 1, scaleY = 1, rotation = 0;
};

// One call of the sound part of platform.h.
struct SoundCall {
    enum Kind { kPlay, kFire, kHum, kMusic } kind = kPlay;
    int frame = 0;            // frames presented before the call
    Sound sound = Sound::Ice; // kPlay
    float x = 0, y = 0;       // kPlay, kFire
    bool on = false;          // kFire: flowing; kHum: channelling
    float level = 0;          // kHum
    Music music = Music::None;
};

// Thrown by EndProgram so that a test can catch the end of the program.
struct ProgramEnded {
    int status = 0;
};

// Back to a fresh program: no window, clock 0, input and drawing state reset,
// records and script emptied, the image cache forgotten.
void Reset();

// Called at every Present, after pacing and before events are pumped, with the
// number of frames presented so far (1 for the first). A test may feed input
// here, or throw to leave a loop that never ends by itself.
void OnPresent(std::function<void(int presented)> hook);
// Runs `action` at the Present that brings the count to `presented`.
void At(int presented, std::function<void()> action);

// Input as the window system would deliver it.
void PressKey(int key); // down and up
void KeyDownEvent(int key, bool repeat = false);
void KeyUpEvent(int key);
void MouseMoveEvent(int x, int y);
// The pointer at (x, y) on a fullscreen drawable of screenW x screenH pixels,
// mapped back into the frame through the letterbox, as the real window does.
void ScreenPointerEvent(int screenW, int screenH, int x, int y);
void ButtonDownEvent(int button);
void ButtonUpEvent(int button);
void FocusEvent(); // lost or gained, which forget the same
// Game controllers, each named by a test's own id, as SDL reports them; the
// pads' part of every frame (pointer, Back hold) runs at each Present after the
// hook and the actions. PadPlugEvent is false for a pad beyond the ones taken.
bool PadPlugEvent(int id);
void PadUnplugEvent(int id);
void PadButtonEvent(int id, gamepad::Button button, bool down);
void PadAxisEvent(int id, gamepad::Axis axis, double value);
// A touch screen of w x h pixels at `density` pixels per CSS pixel, and the
// fingers on it, at its pixels, as SDL reports them; the touch part of every
// frame (the Escape hold, a cast's channel) runs at each Present after the pads'.
void TouchScreen(int w, int h, double density);
void FingerDown(int64_t id, double x, double y);
void FingerMove(int64_t id, double x, double y);
void FingerUp(int64_t id);
void FingerCancel(int64_t id);

// The fake millisecond clock; it wraps past 2^31 as the real one does.
void SetClock(int32_t ms);
void AdvanceClock(int32_t ms);
// The system's uptime that the start-up seeds from: fixed, so runs replay.
constexpr int32_t kDefaultUptime = 0;
void SetUptime(int32_t ms);

bool WindowOpen();
int PresentCount();
int ClearCount();
const std::vector<DrawCall>& Draws();          // since the last Present
const std::vector<DrawCall>& PresentedDraws(); // of the frame presented last
std::vector<int32_t> PresentTimes();           // clock after each Present's pacing
// Every sound call since Reset, oldest first; a very long run keeps only the
// newest kMaxSoundCalls or so, so the record never grows without end.
const std::vector<SoundCall>& SoundCalls();
constexpr size_t kMaxSoundCalls = size_t{1} << 16;
void ClearSoundCalls();

} // namespace platform::headless
