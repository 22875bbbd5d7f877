// The wizard's channelling step and his six spells: mana, TrySpend and casting.
#include <algorithm>
#include <cmath>

#include "area_effect.h"
#include "blood_stain.h"
#include "creature.h"
#include "numeric.h"
#include "projectile.h"

namespace {

// Channelling.
constexpr float kManaGain = 1.0f;  // per channelling frame
constexpr float kManaDecay = 0.1f; // per frame without channelling
constexpr float kManaCap = 255;
constexpr float kStepChannelling = 0.4f; // pixels per frame
constexpr float kStepWalking = 1.0f;     // pixels per frame

// The spellbook, in the order the spells are tried.
struct Spell {
    int32_t key;
    int32_t mode; // 1: a key hit; 0: the key held
    int32_t cost; // mana
    void (TCreature::*cast)();
};
constexpr Spell kSpellbook[] = {
    {'1', 1, 40, &TCreature::CastIceBolt}, {'2', 0, 3, &TCreature::CastFireStream},
    {'3', 1, 250, &TCreature::CastBlast},  {'4', 1, 130, &TCreature::CastBloodExplosion},
    {'5', 1, 100, &TCreature::CastHeal},   {'6', 1, 250, &TCreature::CastRaiseSkeleton},
};

constexpr int32_t kFireSpread = 10;   // degrees either side
constexpr int32_t kBlastHeal = 100;   // hit points the wizard gets before his own blast
constexpr int32_t kHealAmount = 40;   // hit points
constexpr int32_t kRaiseRefund = 100; // mana back when no stain is there to raise from

} // namespace

int32_t TCreature::TrySpend(int32_t key, int32_t cost, int32_t mode) {
    if (mode == 1 && platform::KeyHit(key) == 0) return 0;
    if (mode == 0 && !platform::KeyDown(key)) return 0;
    if (!(mana >= static_cast<float>(cost))) {
        // A hit that buys nothing is heard; a held stream just thins out.
        if (mode == 1) platform::PlaySound(platform::Sound::Fizzle, x, y);
        return 0;
    }
    mana -= static_cast<float>(cost);
    return 1;
}

float TCreature::Channel() {
    if (!platform::MouseDown(platform::kMouseRight)) {
        // Spell keys are not examined: their hits wait for the next channelling frame.
        mana -= kManaDecay;
        platform::SetHum(false, 0);
        platform::SetFireStream(false, x, y);
        return kStepWalking;
    }
    mana += kManaGain;
    bool fire = false;
    for (const Spell& spell : kSpellbook) {
        if (TrySpend(spell.key, spell.cost, spell.mode) == 1) {
            (this->*spell.cast)();
            fire = fire || spell.cast == &TCreature::CastFireStream;
        }
    }
    if (mana > kManaCap) mana = kManaCap;
    platform::SetHum(true, std::clamp(mana / kManaCap, 0.0f, 1.0f));
    platform::SetFireStream(fire, x, y);
    return kStepChannelling;
}

// Aimed spells read the pointer anew and head from the wizard's position.
double TCreature::HeadingToPointer() const {
    return HeadingDeg(static_cast<double>(platform::MouseX()) - x,
                      static_cast<double>(platform::MouseY()) - y);
}

void TCreature::CastIceBolt() {
    TProjectile::Create(TruncInt(x), TruncInt(y), "gfx\\iceball", TruncInt(HeadingToPointer()), 3,
                        200, 50);
    platform::PlaySound(platform::Sound::Ice, x, y);
}

void TCreature::CastFireStream() {
    // The spread is added to the untruncated heading.
    int32_t r = platform::Rand(-kFireSpread, kFireSpread);
    TProjectile::Create(TruncInt(x), TruncInt(y), "gfx\\fire", TruncInt(HeadingToPointer() + r), 3,
                        100, 6)
        ->hit = platform::Sound::HitFire;
}

void TCreature::CastBlast() {
    // The wizard stands in his own blast: his share of it is paid in advance.
    hp += kBlastHeal;
    TAreaEffect::Create(TruncInt(x), TruncInt(y), "explo", 100, 0, 50, 60, 0.16f, 10, 0);
    platform::PlaySound(platform::Sound::Blast, x, y);
}

void TCreature::CastBloodExplosion() {
    auto stain = TBloodStain::FindNearest(platform::MouseX(), platform::MouseY());
    if (!stain) { // the mana stays spent
        platform::PlaySound(platform::Sound::Fizzle, x, y);
        return;
    }
    TAreaEffect::Create(stain->x, stain->y, "explo", 70, 0, 50, 60, 0.16f, 10, 0);
    platform::PlaySound(platform::Sound::Stain, static_cast<float>(stain->x),
                        static_cast<float>(stain->y));
    bloodStains.Remove(stain);
}

void TCreature::CastHeal() {
    // Only a pointer captured far outside the window finds nobody; then nothing happens.
    auto target = FindNearest(1 - team, platform::MouseX(), platform::MouseY());
    if (!target) {
        platform::PlaySound(platform::Sound::Fizzle, x, y);
        return;
    }
    target->hp += kHealAmount;
    TAreaEffect::Create(TruncInt(target->x), TruncInt(target->y), "heal", 0, 0, 0, 60, 0.16f, 10,
                        0);
    platform::PlaySound(platform::Sound::Heal, target->x, target->y);
}

void TCreature::CastRaiseSkeleton() {
    auto stain = TBloodStain::FindNearest(platform::MouseX(), platform::MouseY());
    if (!stain) {
        mana += kRaiseRefund;
        platform::PlaySound(platform::Sound::Fizzle, x, y);
        return;
    }
    TAreaEffect::Create(stain->x, stain->y, "summon", 0, 0, 0, 100, 0.16f, 16, 1);
    platform::PlaySound(platform::Sound::Summon, static_cast<float>(stain->x),
                        static_cast<float>(stain->y));
    bloodStains.Remove(stain);
}
