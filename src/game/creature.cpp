// Creatures: making them, finding the nearest foe, one frame of life and drawing.
// The wizard's channelling and spellbook are in spellbook.cpp.
#include "creature.h"

#include <cmath>

#include "blood_stain.h"
#include "game.h"
#include "numeric.h"
#include "placeholder.h"

// A frame draws a creature and then advances it one step: the dead leave the list,
// computer-steered ones chase and strike, and the wizard casts and walks. A blow is subtracted
// straight from the target's hp, but the death is handled in the target's own Update, so a killed
// creature stays listed until its turn comes. Create adds to the shared list, and a creature made
// with npc 0 also becomes the global player.
TList<TCreature> creatures;
std::shared_ptr<TCreature> player;

namespace {

constexpr int kCellW = 24, kCellH = 32; // pixels, one cell of a creature strip
constexpr int kCellCount = 12;          // 4 facings x 3 walk cells
constexpr int32_t kSearchLimit = 1000;  // pixels; nothing this far or further is found
constexpr double kMeleeReach = 15;      // pixels: closer than this strikes, else steps
constexpr float kWalkAnim = 0.2f;       // walk phase per key held per frame
constexpr float kBoundLeft = 50, kBoundRight = 750, kBoundTop = 100, kBoundBottom = 550;

constexpr int kKeyD = 68, kKeyA = 65, kKeyW = 87, kKeyS = 83;

} // namespace

std::shared_ptr<TCreature> TCreature::Create(uint8_t npc, uint8_t team, int32_t x, int32_t y,
                                             int32_t hp, const std::string& path,
                                             const std::string& name, float dmg, uint8_t bleeds) {
    auto c = std::make_shared<TCreature>();
    creatures.Append(c);
    c->Init(npc, team, x, y, hp, path, name, dmg, bleeds);
    return c;
}

// The object must already be owned by a shared_ptr, as Create arranges, because npc 0 calls
// shared_from_this. A later wizard replaces the earlier one as player.
void TCreature::Init(uint8_t npc_, uint8_t team_, int32_t x_, int32_t y_, int32_t hp_,
                     const std::string& path, const std::string& name_, float dmg_,
                     uint8_t bleeds_) {
    npc = npc_;
    if (npc == 0) player = shared_from_this();
    team = team_;
    x = static_cast<float>(x_);
    y = static_cast<float>(y_);
    hp = static_cast<float>(hp_);
    maxHp = hp_;
    name = name_;
    dmg = dmg_;
    bleeds = bleeds_;
    gfx = platform::LoadImageStrip(path + ".png", kCellW, kCellH, 0, kCellCount,
                                   platform::kImageMasked);
    platform::MidHandle(gfx);
}

// Distances are cut to whole pixels and compared strictly, so of two foes at 5.9 and 5.2 pixels,
// both counted as 5, the one earlier in the list wins. Null means that no other team has anyone
// nearer than 1000 pixels. Since hp is not checked, a creature killed but not yet removed can be
// returned.
std::shared_ptr<TCreature> TCreature::FindNearest(int32_t skipTeam, int32_t x, int32_t y) {
    int32_t best = kSearchLimit;
    std::shared_ptr<TCreature> result;
    for (const auto& c : creatures) {
        double dx = static_cast<double>(c->x) - x, dy = static_cast<double>(c->y) - y;
        int32_t d = TruncInt(std::sqrt(dx * dx + dy * dy));
        if (d < best && c->team != skipTeam) {
            best = d;
            result = c;
        }
    }
    return result;
}

void TCreature::UpdateAll() {
    for (const auto& c : creatures) {
        c->Draw();
        c->Update();
    }
}

void TCreature::Update() {
    if (!(hp > 0)) {
        auto self = shared_from_this(); // the list may hold the last reference
        creatures.Remove(this);
        gfx.reset();
        if (bleeds == 1) TBloodStain::Create(TruncInt(x), TruncInt(y));
        platform::PlaySound(DeathSound(), x, y);
        // Ends PlayMatch's loop once the current frame is finished; player still holds the dead
        // wizard for the rest of that frame.
        if (this == player.get()) running = false;
        return;
    }
    if (hp > static_cast<float>(maxHp)) hp = static_cast<float>(maxHp);
    if (npc == 1) {
        Pursue();
    } else if (npc == 0) {
        Walk(Channel());
    }
    // Keeps the phase below 3, so Draw stays within the three cells of one facing: 2.9 + 0.2 = 3.1
    // wraps to 0.1.
    anim = static_cast<float>(std::fmod(static_cast<double>(anim), 3.0));
}

void TCreature::Pursue() {
    auto target = FindNearest(team, TruncInt(x), TruncInt(y));
    if (!target) return;
    double dx = static_cast<double>(target->x) - x, dy = static_cast<double>(target->y) - y;
    // With sine on x and cosine on y, heading 0 leads down the screen and 90 to the right. A step
    // is one pixel long, whatever the distance.
    int32_t heading = TruncInt(HeadingDeg(dx, dy));
    double distance = std::sqrt(dx * dx + dy * dy);
    if (distance >= kMeleeReach) {
        x = static_cast<float>(x + SinDeg(heading));
        y = static_cast<float>(y + CosDeg(heading));
    } else {
        target->hp -= dmg;
        platform::PlaySound(target == player ? platform::Sound::Hurt : platform::Sound::Melee,
                            target->x, target->y);
    }
}

platform::Sound TCreature::DeathSound() const {
    if (this == player.get()) return platform::Sound::DieWizard;
    // Names must match those given to Create exactly; any other name, Zombie included, gets the
    // last sound.
    if (name == "Troll") return platform::Sound::DieTroll;
    if (name == "Daemon") return platform::Sound::DieDaemon;
    if (name == "Skeletton") return platform::Sound::DieSkeleton;
    return platform::Sound::DieZombie;
}

// Keys are tested independently: opposite ones cancel, and two at right angles move a full step on
// both axes. The last key tested sets the facing, so D with W faces up, and each key held advances
// the phase.
void TCreature::Walk(float step) {
    if (platform::KeyDown(kKeyD)) {
        dir = 1;
        x += step;
        anim += kWalkAnim;
    }
    if (platform::KeyDown(kKeyA)) {
        dir = 3;
        x -= step;
        anim += kWalkAnim;
    }
    if (platform::KeyDown(kKeyW)) {
        dir = 0;
        y -= step;
        anim += kWalkAnim;
    }
    if (platform::KeyDown(kKeyS)) {
        dir = 2;
        y += step;
        anim += kWalkAnim;
    }
    if (x < kBoundLeft) x = kBoundLeft;
    if (x > kBoundRight) x = kBoundRight;
    if (y < kBoundTop) y = kBoundTop;
    if (y > kBoundBottom) y = kBoundBottom;
}

void TCreature::Draw() {
    int32_t fade = TruncInt(255 - mana);
    platform::SetColor(fade, fade, 255);
    int32_t frame = dir * 3 + TruncInt(anim);
    if (gfx)
        platform::DrawImage(gfx, x, y, frame);
    else
        DrawPlaceholder(x, y, kCellW, kCellH);
    platform::SetColor(200, 0, 0);
    platform::DrawText(name, x - 4 * static_cast<float>(name.size()), y - 30);
    platform::SetColor(64, 64, 64);
    platform::DrawRect(x - 15, y - 17, 30, 5);
    platform::SetColor(200, 0, 0);
    // The fill is proportional within the frame's 28 inner pixels: 65 of 130 hit points give 14.
    platform::DrawRect(x - 14, y - 16, hp * 28 / static_cast<float>(maxHp), 3);
    platform::SetColor(255, 255, 255);
}
