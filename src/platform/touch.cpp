// The touch layout and the fingers' gestures, fed into the input state as held
// keys, key hits, the channelling button and pointer moves.
#include "touch.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "gamepad.h"
#include "input.h"
#include "platform.h"

namespace platform::touch {
namespace {

// The fingers hold keys as an input source of their own, after the pads'.
constexpr int kSource = input::kSourceCount - 1;
static_assert(gamepad::kMaxPads < kSource, "the touch screen needs an input source of its own");

// Indexed by Finger::control. LetGo sends these as hits; the entry of kFireControl is passed over
// there, as Apply holds that key instead.
constexpr int kSpellKeys[] = {'1', '2', '3', '4', '5', '6'};
constexpr int kFireControl = kFireStream; // the one spell held rather than hit

// The frame's pixels that show the wave's number ("Wave: N" at (380, 10) in
// 8x16 cells), with room to spare.
constexpr Rect kWaveCounter = {372, 4, 104, 28};

// Down picks the role and it stays until the finger is let go, so a stick thumb that slides over a
// button remains the stick. kFree marks an empty slot.
enum Role { kFree, kStick, kChannel, kSpell, kEscapeButton, kStart };

struct Finger {
    int64_t id = 0;
    Role role = kFree;
    int control = 0; // kSpell: which
    double x = 0, y = 0;
    bool leftButton = false;     // kSpell: dragged off its button, so it aims
    double baseX = 0, baseY = 0; // kStick
    // Down is given no time, so the first Frame after it sets escapeSince; until escapeTimed is
    // true that value means nothing.
    bool escapeTimed = false, escapeHeld = false;
    int32_t escapeSince = 0;
};

// What the fingers tell the input state they hold.
enum Held {
    kHeldW,
    kHeldA,
    kHeldS,
    kHeldD,
    kHeldChannel,
    kHeldFire,
    kHeldSpace,
    kHeldEscape,
    kHeldCount
};
// In the order of Held. The channel's 0 is never sent, since Apply turns that entry into the right
// mouse button.
constexpr int kHeldKeys[kHeldCount] = {'W', 'A', 'S', 'D', 0, '2', kKeySpace, kKeyEscape};

// Events and Frame change the fingers and `linger`, then Apply works out from them what should be
// held and tells the input state the difference. `held` is what it was last told, so it must
// change only together with such a call.
struct State {
    Layout layout;
    bool title = false;
    bool shown = false;
    std::array<Finger, kMaxFingers> fingers{};
    std::array<bool, kHeldCount> held{};
    int linger = 0; // frames the channel is held past a cast
};

State state;

// The role is tested first because an empty slot has id 0, which a real finger may have too.
Finger* Find(int64_t id) {
    for (Finger& f : state.fingers)
        if (f.role != kFree && f.id == id) return &f;
    return nullptr;
}

bool OverFrame(double x, double y) {
    const Letterbox& b = state.layout.frame;
    return x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h;
}

// Turns screen pixels into frame pixels: with the frame at x 100, drawn 1600 wide for 800, a
// finger at 500 aims at 200. An empty frame is left out before it can divide by zero.
void AimAt(double x, double y) {
    const Letterbox& b = state.layout.frame;
    if (b.w <= 0 || b.h <= 0) return;
    const int fx = static_cast<int>(std::floor((x - b.x) * b.frameW / b.w));
    const int fy = static_cast<int>(std::floor((y - b.y) * b.frameH / b.h));
    input::OnMouseMove(std::clamp(fx, 0, b.frameW - 1), std::clamp(fy, 0, b.frameH - 1));
}

// The base follows a thumb dragged past the radius, and stays in the stick's
// zone and off the wave counter, where it would be drawn over the number.
void DragBase(Finger& f) {
    const Layout& l = state.layout;
    const double r = l.stickRadius;
    const double dx = f.x - f.baseX, dy = f.y - f.baseY, d = std::hypot(dx, dy);
    // With a radius of 60 and the thumb 100 to the right, the base moves 40 right, which leaves
    // the thumb on the rim.
    if (d > r) {
        f.baseX += dx / d * (d - r);
        f.baseY += dy / d * (d - r);
    }
    f.baseX = std::clamp(f.baseX, static_cast<double>(l.zone.x),
                         static_cast<double>(l.zone.x + l.zone.w));
    f.baseY = std::clamp(f.baseY, static_cast<double>(l.zone.y),
                         static_cast<double>(l.zone.y + l.zone.h));
    const Rect& c = l.waveCounter;
    // Tested after the clamp to the zone, so that the clamp cannot push the stick back over the
    // number. The circle counts as its bounding square.
    if (f.baseX + r > c.x && f.baseX - r < c.x + c.w && f.baseY - r < c.y + c.h)
        f.baseY = c.y + c.h + r;
}

// The deflection is given in radii, y growing downwards: 1 is the rim, and more is possible where
// DragBase held the base back.
gamepad::Walk StickWalk(const Finger& f) {
    const double r = state.layout.stickRadius;
    return gamepad::StickWalk((f.x - f.baseX) / r, (f.y - f.baseY) / r);
}

// Builds the wanted set afresh from all fingers and sends only what differs from `held`. Two
// fingers holding the same thing therefore release it only when both are gone, and repeated calls
// send nothing new.
void Apply() {
    std::array<bool, kHeldCount> want{};
    for (const Finger& f : state.fingers) {
        switch (f.role) {
        case kStick: {
            const gamepad::Walk w = StickWalk(f);
            want[kHeldW] = want[kHeldW] || w.up;
            want[kHeldA] = want[kHeldA] || w.left;
            want[kHeldS] = want[kHeldS] || w.down;
            want[kHeldD] = want[kHeldD] || w.right;
            break;
        }
        case kChannel:
            want[kHeldChannel] = true;
            break;
        case kSpell:
            want[kHeldChannel] = true;
            if (f.control == kFireControl) want[kHeldFire] = true;
            break;
        case kEscapeButton:
            if (f.escapeHeld) want[kHeldEscape] = true;
            break;
        case kStart:
            want[kHeldSpace] = true;
            break;
        case kFree:
            break;
        }
    }
    // Keeps the channel down after the casting finger's slot is already empty.
    if (state.linger > 0) want[kHeldChannel] = true;
    for (int i = 0; i < kHeldCount; i++) {
        if (want[i] == state.held[i]) continue;
        state.held[i] = want[i];
        if (i == kHeldChannel) {
            if (want[i])
                input::OnButtonDown(kMouseRight, kSource);
            else
                input::OnButtonUp(kMouseRight, kSource);
        } else if (want[i]) {
            input::OnKeyDown(kHeldKeys[i], false, kSource);
        } else {
            input::OnKeyUp(kHeldKeys[i], kSource);
        }
    }
}

// Ends a finger's hold. Without `cast` a spell finger just lets go and no spell key is hit.
void LetGo(Finger& f, bool cast) {
    if (cast && f.role == kSpell) {
        // The pointer moves before the key is hit, so the spell finds its aim in place. A finger
        // that never left its button leaves the pointer where it was.
        if (f.leftButton && OverFrame(f.x, f.y)) AimAt(f.x, f.y);
        if (f.control != kFireControl) {
            // A hit, which the game takes on its next channelling frame.
            input::OnKeyDown(kSpellKeys[f.control], false, kSource);
            input::OnKeyUp(kSpellKeys[f.control], kSource);
            // Set before Apply runs below, or the channel would be released along with the finger.
            state.linger = kCastLinger;
        }
    }
    f = Finger{};
    Apply();
}

Rect Square(int x, int y, int side) { return {x, y, side, side}; }

} // namespace

// Depends on its arguments alone. Distances are scaled by the density; a landscape screen gets
// bars at the sides, a portrait one gets its buttons beneath the frame.
Layout MakeLayout(int drawW, int drawH, double density, int frameW, int frameH) {
    Layout l;
    l.screenW = drawW;
    l.screenH = drawH;
    l.density = density > 0 ? density : 1;
    const double d = l.density;
    l.stickRadius = kStickRadius * d;
    if (drawW <= 0 || drawH <= 0 || frameW <= 0 || frameH <= 0) {
        l.frame = FitFrame(drawW, drawH, frameW, frameH);
        return l;
    }
    const int gap = static_cast<int>(std::lround(kGap * d));
    const int least = static_cast<int>(std::ceil(kTarget * d));
    // std::clamp needs its lower bound no greater than its upper one, so kLargest must stay above
    // kTarget with room for the rounding.
    const int wanted = std::clamp(static_cast<int>(kButtonShare * std::min(drawW, drawH)), least,
                                  static_cast<int>(kLargest * d));
    // The spells are numbered from 0 up to kEscape, which is thus their count as well.
    constexpr int kSpells = kEscape;
    int cols = 2, side = least;
    // Compares the two aspect ratios by cross-multiplying. For an 800 by 600 frame, a 1080 by 1920
    // screen gives 648000 < 1536000: portrait.
    l.portrait = static_cast<long>(drawW) * frameH < static_cast<long>(drawH) * frameW;
    if (!l.portrait) {
        // Side bars as wide as the spells' grid needs, in the arrangement that
        // leaves the largest frame, and of those the one with the largest buttons.
        int bestW = -1;
        for (int c = 1; c <= 3; c++) {
            const int rows = (kSpells + c - 1) / c;
            // The height must hold `rows` buttons and a gap above, below and between them.
            // Arrangements whose buttons would fall under `least` are skipped.
            const int s = std::min(wanted, (drawH - (rows + 1) * gap) / rows);
            if (s < least) continue;
            const int bar = c * s + (c + 1) * gap;
            const Letterbox box =
                FitFrame(std::max(1, drawW - 2 * bar), drawH, frameW, frameH, kWholeShare);
            if (box.w > bestW || (box.w == bestW && s > side)) {
                bestW = box.w;
                cols = c;
                side = s;
                l.frame = box;
            }
        }
        // No arrangement fitted: the frame takes the whole screen and the buttons keep two columns
        // of the least size.
        if (bestW < 0) l.frame = FitFrame(drawW, drawH, frameW, frameH, kWholeShare);
        // The frame was fitted to the width between the bars, so it is centred again on the full
        // screen.
        l.frame.x = (drawW - l.frame.w) / 2;
        l.frame.y = (drawH - l.frame.h) / 2;
        l.zone = {0, 0, static_cast<int>(drawW * kStickZone), drawH};
        l.buttons[kEscape] = Square(gap, gap, side);
    } else {
        // The frame at the top; beneath it the spells in the right part, in
        // rows of three, and the Escape button at the left.
        cols = 3;
        side = std::max(
            least,
            std::min(wanted, static_cast<int>(drawW * (1 - kStickZone) - (cols + 1) * gap) / cols));
        // Room for two rows of buttons and three gaps, taken from the height before the frame is
        // fitted.
        const int below = 2 * side + 3 * gap;
        l.frame = FitFrame(drawW, std::max(1, drawH - below), frameW, frameH, kWholeShare);
        l.frame.x = (drawW - l.frame.w) / 2;
        l.frame.y = 0;
        l.zone = {0, 0, static_cast<int>(drawW * kStickZone), drawH};
        l.buttons[kEscape] = Square(gap, l.frame.y + l.frame.h + gap, side);
    }
    // The spells' grid in the bottom right corner, where the thumb rests, the
    // cheap and frequent ones nearest it.
    const int rows = (kSpells + cols - 1) / cols;
    const int x0 = drawW - gap - cols * side - (cols - 1) * gap;
    const int y0 = drawH - gap - rows * side - (rows - 1) * gap;
    for (int i = 0; i < kSpells; i++) {
        // Rows fill from the bottom: with three columns and two rows, spell 0 is at the bottom
        // left of the grid and spell 3 right above it.
        const int col = i % cols, row = rows - 1 - i / cols;
        l.buttons[i] = Square(x0 + col * (side + gap), y0 + row * (side + gap), side);
    }
    const double sx = static_cast<double>(l.frame.w) / frameW,
                 sy = static_cast<double>(l.frame.h) / frameH;
    // Sizes are rounded up so that scaling does not shave the counter's edge. At twice the size it
    // is 208 by 56 pixels.
    l.waveCounter = {l.frame.x + static_cast<int>(kWaveCounter.x * sx),
                     l.frame.y + static_cast<int>(kWaveCounter.y * sy),
                     static_cast<int>(std::ceil(kWaveCounter.w * sx)),
                     static_cast<int>(std::ceil(kWaveCounter.h * sy))};
    return l;
}

void SetScreen(int drawW, int drawH, double density, int frameW, int frameH) {
    const Layout& l = state.layout;
    if (l.screenW == drawW && l.screenH == drawH && l.density == density &&
        l.frame.frameW == frameW && l.frame.frameH == frameH)
        return;
    // Finger positions and stick bases are pixels of the old layout and would mean something else
    // in the new one.
    ReleaseAll();
    state.layout = MakeLayout(drawW, drawH, density, frameW, frameH);
}

const Layout& CurrentLayout() { return state.layout; }

// Only fingers put down from now on are affected; those already down keep their role.
void SetTitle(bool title) { state.title = title; }

// Gives a new finger the first empty slot and its role, in this order: start on the title, Escape,
// a spell, the stick, else the channel. An id already down is ignored.
void Down(int64_t id, double x, double y) {
    state.shown = true;
    if (Find(id)) return;
    Finger* f = nullptr;
    for (Finger& slot : state.fingers)
        if (slot.role == kFree) {
            f = &slot;
            break;
        }
    if (!f) return; // a fourth finger holds nothing
    const Layout& l = state.layout;
    f->id = id;
    f->x = x;
    f->y = y;
    if (state.title) {
        f->role = kStart;
    } else if (l.buttons[kEscape].Contains(x, y)) {
        f->role = kEscapeButton;
    } else {
        f->role = kChannel;
        for (int i = 0; i < kEscape; i++)
            if (l.buttons[i].Contains(x, y)) {
                f->role = kSpell;
                f->control = i;
            }
        // Buttons win where they overlap the stick's zone.
        if (f->role == kChannel && l.zone.Contains(x, y)) {
            f->role = kStick;
            f->baseX = x;
            f->baseY = y;
            DragBase(*f);
        }
        if (f->role == kChannel && OverFrame(x, y)) AimAt(x, y);
    }
    Apply();
}

void Move(int64_t id, double x, double y) {
    Finger* f = Find(id);
    if (!f) return;
    const Layout& l = state.layout;
    if (x < 0 || y < 0 || x >= l.screenW || y >= l.screenH) {
        LetGo(*f, false); // off the screen: it lets go of all it held
        return;
    }
    f->x = x;
    f->y = y;
    switch (f->role) {
    case kStick:
        DragBase(*f);
        break;
    case kSpell:
        // Stays set even if the finger comes back to the button, so from then on it aims wherever
        // it is over the frame.
        if (!l.buttons[f->control].Contains(x, y)) f->leftButton = true;
        if (f->leftButton && OverFrame(x, y)) AimAt(x, y);
        break;
    case kChannel:
        if (OverFrame(x, y)) AimAt(x, y);
        break;
    default:
        break;
    }
    Apply();
}

void Up(int64_t id) {
    if (Finger* f = Find(id)) LetGo(*f, true);
}

void Cancel(int64_t id) {
    if (Finger* f = Find(id)) LetGo(*f, false);
}

// Casts nothing and drops the lingering channel too; the layout, the title flag and `shown` stay.
void ReleaseAll() {
    for (Finger& f : state.fingers) f = Finger{};
    state.linger = 0;
    Apply();
}

// To be called once a frame: it times the Escape button's hold and counts `linger` down. Escape,
// once held, stays so until the finger goes.
void Frame(int32_t now) {
    for (Finger& f : state.fingers) {
        if (f.role != kEscapeButton || f.escapeHeld) continue;
        if (!f.escapeTimed) {
            f.escapeTimed = true;
            f.escapeSince = now;
        } else if (ClockDiff(now, f.escapeSince) >= kEscapeHold) {
            f.escapeHeld = true;
        }
    }
    // From a linger of 2, the first call leaves 1 and the channel held; the second reaches 0 and
    // Apply lets it go.
    if (state.linger > 0) state.linger--;
    Apply();
}

void OtherDeviceUsed() { state.shown = false; }
bool Shown() { return state.shown; }

Stick CurrentStick() {
    for (const Finger& f : state.fingers) {
        if (f.role != kStick) continue;
        Stick s;
        s.active = true;
        s.baseX = f.baseX;
        s.baseY = f.baseY;
        const double r = state.layout.stickRadius;
        const double dx = f.x - f.baseX, dy = f.y - f.baseY, d = std::hypot(dx, dy);
        // Draws the knob no further out than the rim, even when the thumb is beyond it because the
        // base was held back.
        const double k = d > r ? r / d : 1;
        s.knobX = f.baseX + dx * k;
        s.knobY = f.baseY + dy * k;
        return s;
    }
    return {};
}

bool Pressed(Control control) {
    for (const Finger& f : state.fingers) {
        if (control == kEscape && f.role == kEscapeButton) return true;
        // A spell still counts as pressed after its finger was dragged off to aim.
        if (f.role == kSpell && f.control == control) return true;
    }
    return false;
}

void Reset() {
    // The release goes to the input state directly: the fresh `held` below says nothing is down,
    // so a later Apply would send no releases.
    input::ReleaseSource(kSource);
    state = State{};
}

} // namespace platform::touch
