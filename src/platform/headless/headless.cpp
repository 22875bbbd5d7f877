// The headless platform: the same contract as the real one, with a fake clock,
// scripted input and recorded draw calls instead of a window.
#include "headless.h"

#include <map>

#include "../draw_state.h"
#include "../gamepad.h"
#include "../image.h"
#include "../input.h"
#include "../letterbox.h"
#include "../pacing.h"
#include "../seed.h"
#include "../sound_mix.h"

namespace platform {
namespace {

// All that the twin itself remembers sits in one struct, so Reset can replace it whole. `presents`
// counts finished frames; it also picks the actions that are due and stamps each recorded sound.
struct Twin {
    bool windowOpen = false;
    int32_t clock = 0;
    Pacer pacer;
    int presents = 0;
    int clears = 0;
    std::vector<headless::DrawCall> draws;
    std::vector<headless::DrawCall> presented;
    std::vector<int32_t> presentTimes;
    std::function<void(int)> hook;
    // A multimap, so several actions may share a frame; entries with equal keys keep the order in
    // which they were scheduled.
    std::multimap<int, std::function<void()>> actions;
    std::vector<headless::SoundCall> sounds;
};

Twin twin;
constexpr int kFrameW = 800, kFrameH = 600; // the game's frame, pixels
// Pinned before any test runs, and again at every Reset.
[[maybe_unused]] const bool uptimeFixed = (FixUptime(headless::kDefaultUptime), true);

// Copies the drawing state as it is at this call, so a later change of colour, scale or rotation
// leaves calls already recorded alone.
headless::DrawCall Record(headless::DrawCall::Kind kind, float x, float y) {
    const DrawState& s = CurrentDrawState();
    headless::DrawCall c;
    c.kind = kind;
    c.x = x;
    c.y = y;
    c.r = s.r;
    c.g = s.g;
    c.b = s.b;
    c.scaleX = s.scaleX;
    c.scaleY = s.scaleY;
    c.rotation = s.rotation;
    return c;
}

void RecordSound(headless::SoundCall c) {
    // Channelling steps log hum and fire stream every time, off as well as on, so the log needs a
    // bound. Dropping the older half at once spares shifting the whole log for every new call, but
    // positions in it are not stable.
    if (twin.sounds.size() >= headless::kMaxSoundCalls)
        twin.sounds.erase(twin.sounds.begin(), twin.sounds.begin() + headless::kMaxSoundCalls / 2);
    // The count of frames already presented: 0 for a sound made before the first Present, 1 from
    // that Present's hook onward.
    c.frame = twin.presents;
    twin.sounds.push_back(c);
}

} // namespace

void PlaySound(Sound sound, float x, float y) {
    headless::SoundCall c;
    c.kind = headless::SoundCall::kPlay;
    c.sound = sound;
    c.x = x;
    c.y = y;
    RecordSound(c);
}

void SetFireStream(bool flowing, float x, float y) {
    headless::SoundCall c;
    c.kind = headless::SoundCall::kFire;
    c.on = flowing;
    c.x = x;
    c.y = y;
    RecordSound(c);
}

void SetHum(bool channelling, float level) {
    headless::SoundCall c;
    c.kind = headless::SoundCall::kHum;
    c.on = channelling;
    c.level = level;
    RecordSound(c);
}

void SetMusic(Music which) {
    headless::SoundCall c;
    c.kind = headless::SoundCall::kMusic;
    c.music = which;
    RecordSound(c);
}

void OpenWindow(int, int) {
    twin.windowOpen = true;
    twin.pacer.Start(twin.clock);
}

void ClearFrame() { twin.clears++; }

void Present() {
    touch::SetTitle(input::TakePolled(kKeySpace));
    // No real time passes. Between presents the clock stands still unless a test moves it, so
    // repeated Millisecs calls within a frame agree.
    twin.clock = ClockAdd(twin.clock, twin.pacer.NextWait(twin.clock)); // the sleep
    twin.presents++;
    twin.presentTimes.push_back(twin.clock);
    // Done before the hook and the actions run, so they find the finished frame in PresentedDraws
    // and an empty Draws.
    twin.presented.swap(twin.draws);
    twin.draws.clear();
    // Copies, so a hook or action may replace itself.
    if (auto hook = twin.hook) hook(twin.presents);
    // Looked up after the hook, so an action the hook schedules for this very count still runs
    // now. The due actions are copied and erased before the first runs, so they may call At or
    // Reset freely. One that an action adds for the current count is too late: after frame 5 the
    // next lookup is for 6.
    auto range = twin.actions.equal_range(twin.presents);
    std::vector<std::function<void()>> due;
    for (auto it = range.first; it != range.second; ++it) due.push_back(it->second);
    twin.actions.erase(range.first, range.second);
    for (auto& action : due) action();
    // Runs after the actions, so a stick or Back press scripted for this frame already counts in
    // it. `focused` keeps its default of true, even after a FocusEvent.
    gamepad::Frame(twin.clock, kFrameW, kFrameH);
    touch::Frame(twin.clock);
}

void EndProgram() {
    twin.windowOpen = false;
    // Unwinds out of the game's endless loop to the test that started it; the window flag has to
    // be cleared first.
    throw headless::ProgramEnded{0};
}

void DrawImage(const ImagePtr& image, float x, float y, int frame) {
    auto c = Record(headless::DrawCall::kImage, x, y);
    c.frame = frame;
    if (image) {
        // A bare address for comparing images; the record does not keep the image alive.
        c.image = image->data.get();
        c.handleX = image->handleX;
        c.handleY = image->handleY;
        if (c.image) c.file = c.image->file;
    }
    twin.draws.push_back(std::move(c));
}

void DrawRect(float x, float y, float w, float h) {
    auto c = Record(headless::DrawCall::kRect, x, y);
    c.w = w;
    c.h = h;
    twin.draws.push_back(std::move(c));
}

void DrawText(const std::string& text, float x, float y) {
    auto c = Record(headless::DrawCall::kText, x, y);
    c.text = text;
    twin.draws.push_back(std::move(c));
}

int32_t Millisecs() { return twin.clock; }

namespace headless {

void Reset() {
    // Also drops the hook and any actions still pending, and sets the clock back to 0.
    twin = Twin{};
    FixUptime(kDefaultUptime);
    input::Reset();
    // Forgets the pads without sending key releases, so the input state has to be reset along with
    // it.
    gamepad::Reset();
    touch::Reset();
    ResetDrawState();
    ClearImageCache();
    sound::SetMuted(false);
}

void OnPresent(std::function<void(int)> hook) { twin.hook = std::move(hook); }
// `presented` is the count after the frame, so 1 means during the first Present.
void At(int presented, std::function<void()> action) {
    twin.actions.emplace(presented, std::move(action));
}

// Both events arrive with no frame between them; a key that must stay down across frames needs
// KeyDownEvent.
void PressKey(int key) {
    input::OnKeyDown(key, false);
    input::OnKeyUp(key);
}
void KeyDownEvent(int key, bool repeat) { input::OnKeyDown(key, repeat); }
void KeyUpEvent(int key) { input::OnKeyUp(key); }
void MouseMoveEvent(int x, int y) { input::OnMouseMove(x, y); }
void ScreenPointerEvent(int screenW, int screenH, int x, int y) {
    const Letterbox box = FitFrame(screenW, screenH, kFrameW, kFrameH);
    const FramePoint p = MapPointer(box, screenW, screenH, screenW, screenH, x, y);
    input::OnMouseMove(p.x, p.y);
}
void ButtonDownEvent(int button) { input::OnButtonDown(button); }
void ButtonUpEvent(int button) { input::OnButtonUp(button); }
// The pads drop a held Escape without a key-up and rely on the input state's own flush. They still
// remember which controls are held, so a button held through this must be let go before it presses
// its key again.
void FocusEvent() {
    input::OnFocusChange();
    gamepad::OnFocusChange();
    touch::ReleaseAll();
}
bool PadPlugEvent(int id) { return gamepad::Plug(id); }
void PadUnplugEvent(int id) { gamepad::Unplug(id); }
void PadButtonEvent(int id, gamepad::Button button, bool down) {
    gamepad::SetButton(id, button, down);
}
void PadAxisEvent(int id, gamepad::Axis axis, double value) { gamepad::SetAxis(id, axis, value); }

void TouchScreen(int w, int h, double density) {
    touch::SetScreen(w, h, density, kFrameW, kFrameH);
}
void FingerDown(int64_t id, double x, double y) { touch::Down(id, x, y); }
void FingerMove(int64_t id, double x, double y) { touch::Move(id, x, y); }
void FingerUp(int64_t id) { touch::Up(id); }
void FingerCancel(int64_t id) { touch::Cancel(id); }

// Moves the clock but not the pacer, so the next Present works out its wait from the new time.
void SetClock(int32_t ms) { twin.clock = ms; }
void AdvanceClock(int32_t ms) { twin.clock = ClockAdd(twin.clock, ms); }
void SetUptime(int32_t ms) { FixUptime(ms); }

bool WindowOpen() { return twin.windowOpen; }
int PresentCount() { return twin.presents; }
int ClearCount() { return twin.clears; }
// A reference to the live list: the next draw call adds to it and Present empties it, so copy what
// must last.
const std::vector<DrawCall>& Draws() { return twin.draws; }
const std::vector<DrawCall>& PresentedDraws() { return twin.presented; }
std::vector<int32_t> PresentTimes() { return twin.presentTimes; }
const std::vector<SoundCall>& SoundCalls() { return twin.sounds; }
void ClearSoundCalls() { twin.sounds.clear(); }

} // namespace headless
} // namespace platform
