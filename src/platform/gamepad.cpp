// The controllers' layout and their state, fed into the input state as held
// keys, key hits, buttons and pointer moves.
#include "gamepad.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <numbers>
#include <optional>

#include "input.h"
#include "platform.h"

namespace platform::gamepad {
namespace {

static_assert(kMaxPads < input::kSourceCount, "every pad needs an input source of its own");

// What the layout binds: the buttons, then what the left stick and the
// triggers make of their axes.
enum Control {
    kStickUp = kButtonCount,
    kStickDown,
    kStickLeft,
    kStickRight,
    kLeftPulled,
    kRightPulled,
    kControlCount,
    kNoControl = -1
};

// A key (or a mouse button), held while either of its controls is.
struct Binding {
    int key;    // 0 for a button
    int button; // 0 for a key
    int control;
    int alsoControl = kNoControl;
};

constexpr int kKeyW = 'W', kKeyA = 'A', kKeyS = 'S', kKeyD = 'D';
constexpr Binding kLayout[] = {
    {kKeyW, 0, kDpadUp, kStickUp},
    {kKeyA, 0, kDpadLeft, kStickLeft},
    {kKeyS, 0, kDpadDown, kStickDown},
    {kKeyD, 0, kDpadRight, kStickRight},
    {0, kMouseRight, kRightPulled, kRightShoulder}, // channel
    {'1', 0, kA},                                   // ice bolt
    {'2', 0, kX},                                   // fire stream
    {'3', 0, kY},                                   // blast
    {'4', 0, kLeftShoulder},                        // explode a stain
    {'5', 0, kB},                                   // heal
    {'6', 0, kLeftPulled},                          // raise a skeleton
    {kKeySpace, 0, kStart},                         // leave the title screen
};
constexpr size_t kBindingCount = std::size(kLayout);

struct Pad {
    int id = 0;
    std::array<bool, kButtonCount> buttons{};
    std::array<double, kAxisCount> axes{};
    bool leftPulled = false, rightPulled = false;
    std::array<bool, kBindingCount> holding{}; // what it has told the input state it holds
    // Back: timed from the first frame that sees it down; `stale` until it is
    // let go after a focus change.
    bool backTimed = false, backStale = false, escapeHeld = false;
    int32_t backSince = 0;
};

// The pointer as the pads move it, to a fraction of a pixel, and where they
// last put it: a pointer found elsewhere was moved by the mouse since.
struct Pointer {
    double x = 0, y = 0;
    int lastX = 0, lastY = 0;
    bool synced = false;
};

std::array<std::optional<Pad>, kMaxPads> pads;
Pointer pointer;

int Source(size_t slot) { return static_cast<int>(slot) + 1; }

std::optional<Pad>* Find(int id) {
    for (auto& p : pads)
        if (p && p->id == id) return &p;
    return nullptr;
}

bool Active(const Pad& p, const Walk& walk, int control) {
    if (control >= 0 && control < kButtonCount) return p.buttons[control];
    switch (control) {
    case kStickUp:
        return walk.up;
    case kStickDown:
        return walk.down;
    case kStickLeft:
        return walk.left;
    case kStickRight:
        return walk.right;
    case kLeftPulled:
        return p.leftPulled;
    case kRightPulled:
        return p.rightPulled;
    default:
        return false;
    }
}

bool Pulled(bool was, double value) { return was ? value >= kTriggerOff : value > kTriggerOn; }

// Tells the input state what changed of what the pad holds.
void Apply(Pad& p, int source) {
    p.leftPulled = Pulled(p.leftPulled, p.axes[kLeftTrigger]);
    p.rightPulled = Pulled(p.rightPulled, p.axes[kRightTrigger]);
    const Walk walk = StickWalk(p.axes[kLeftX], p.axes[kLeftY]);
    for (size_t i = 0; i < kBindingCount; i++) {
        const Binding& b = kLayout[i];
        const bool held = Active(p, walk, b.control) || Active(p, walk, b.alsoControl);
        if (held == p.holding[i]) continue;
        p.holding[i] = held;
        if (b.key && held) input::OnKeyDown(b.key, false, source);
        if (b.key && !held) input::OnKeyUp(b.key, source);
        if (b.button && held) input::OnButtonDown(b.button, source);
        if (b.button && !held) input::OnButtonUp(b.button, source);
    }
}

void LetGoOfBack(Pad& p, int source) {
    if (p.escapeHeld) input::OnKeyUp(kKeyEscape, source);
    p.backTimed = p.backStale = p.escapeHeld = false;
}

void StepBack(Pad& p, int source, int32_t now, bool focused) {
    if (!p.buttons[kBack] || p.backStale || p.escapeHeld || !focused) return;
    if (!p.backTimed) {
        p.backTimed = true;
        p.backSince = now;
    } else if (ClockDiff(now, p.backSince) >= kBackHold) {
        input::OnKeyDown(kKeyEscape, false, source);
        p.escapeHeld = true;
    }
}

// The pads' pointer velocity summed, pixels per frame.
void PointerVelocity(double& vx, double& vy) {
    vx = vy = 0;
    for (const auto& p : pads) {
        if (!p) continue;
        const double x = p->axes[kRightX], y = p->axes[kRightY];
        const double r = std::hypot(x, y);
        const double speed = PointerSpeed(r);
        if (speed <= 0) continue;
        vx += x / r * speed;
        vy += y / r * speed;
    }
}

bool StepPointer(int frameW, int frameH) {
    double vx = 0, vy = 0;
    PointerVelocity(vx, vy);
    if ((vx == 0 && vy == 0) || frameW <= 0 || frameH <= 0) return false;
    const int mx = MouseX(), my = MouseY();
    if (!pointer.synced || mx != pointer.lastX || my != pointer.lastY) {
        // The mouse has the pointer (or had it last): go on from where it is,
        // from its pixel's centre, so that slow moves take as long either way.
        pointer.x = mx + 0.5;
        pointer.y = my + 0.5;
        pointer.synced = true;
    }
    // Clamped to the frame: the game's pointer never leaves it by a pad.
    pointer.x = std::clamp(pointer.x + vx, 0.0, static_cast<double>(frameW - 1));
    pointer.y = std::clamp(pointer.y + vy, 0.0, static_cast<double>(frameH - 1));
    const int x = static_cast<int>(pointer.x), y = static_cast<int>(pointer.y);
    pointer.lastX = x;
    pointer.lastY = y;
    if (x == mx && y == my) return false;
    input::OnMouseMove(x, y);
    return true;
}

} // namespace

Walk StickWalk(double x, double y) {
    if (!(std::hypot(x, y) > kDeadZone)) return {};
    // Counter-clockwise from the right with y up; sector 0 is right, 2 up.
    const double turns = std::atan2(-y, x) / (std::numbers::pi / 4);
    const int sector = static_cast<int>(std::floor(turns + 0.5)) & 7;
    Walk w;
    w.right = sector == 7 || sector == 0 || sector == 1;
    w.up = sector >= 1 && sector <= 3;
    w.left = sector >= 3 && sector <= 5;
    w.down = sector >= 5 && sector <= 7;
    return w;
}

double PointerSpeed(double deflection) {
    // Slow near the centre, for aiming to the pixel: the square keeps half a
    // tilt at 3 pixels a frame. Full tilt crosses the 800-pixel frame in 32
    // frames, about half a second.
    if (!(deflection > kDeadZone)) return 0;
    const double u = std::min(1.0, (deflection - kDeadZone) / (1 - kDeadZone));
    return kPointerSlowest + (kPointerFastest - kPointerSlowest) * u * u;
}

bool Plug(int id) {
    if (Find(id)) return true;
    for (auto& p : pads) {
        if (p) continue;
        p.emplace();
        p->id = id;
        return true;
    }
    return false;
}

void Unplug(int id) {
    auto* p = Find(id);
    if (!p) return;
    input::ReleaseSource(Source(p - pads.data()));
    p->reset();
}

void SetButton(int id, Button button, bool down) {
    auto* p = Find(id);
    if (!p || button < 0 || button >= kButtonCount) return;
    (*p)->buttons[button] = down;
    if (button == kBack && !down) LetGoOfBack(**p, Source(p - pads.data()));
    Apply(**p, Source(p - pads.data()));
}

void SetAxis(int id, Axis axis, double value) {
    auto* p = Find(id);
    if (!p || axis < 0 || axis >= kAxisCount || !std::isfinite(value)) return;
    (*p)->axes[axis] = value;
    Apply(**p, Source(p - pads.data()));
}

bool Frame(int32_t now, int frameW, int frameH, bool focused) {
    for (size_t i = 0; i < pads.size(); i++)
        if (pads[i]) StepBack(*pads[i], Source(i), now, focused);
    return focused && StepPointer(frameW, frameH);
}

void OnFocusChange() {
    for (auto& p : pads) {
        if (!p || !p->buttons[kBack]) continue;
        p->backStale = true;
        p->backTimed = p->escapeHeld = false;
    }
}

int Plugged() {
    return static_cast<int>(
        std::count_if(pads.begin(), pads.end(), [](const auto& p) { return p.has_value(); }));
}

void Reset() {
    for (auto& p : pads) p.reset();
    pointer = Pointer{};
}

} // namespace platform::gamepad
