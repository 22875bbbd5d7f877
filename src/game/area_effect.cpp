// Area effects: the blow at creation, the animation, damage over time, the end
// and the summoning of a skeleton.
#include "area_effect.h"

#include <cmath>

#include "creature.h"
#include "numeric.h"
#include "placeholder.h"

TList<TAreaEffect> effects;

namespace {
constexpr int kCellSize = 96; // pixels, one cell of an effect strip

// The skeleton a summoning raises.
constexpr int32_t kRaisedHp = 130;
constexpr float kRaisedDmg = 0.15f; // hit points per frame of melee
} // namespace

void TAreaEffect::Create(int32_t x, int32_t y, const std::string& name, int32_t burst, float dot,
                         int32_t rad, int32_t life, float animStep, int32_t frames, uint8_t s) {
    auto e = std::make_shared<TAreaEffect>();
    e->Init(x, y, name, burst, dot, rad, life, animStep, frames, s);
}

template <typename F> void TAreaEffect::ForEachInReach(F&& hit) {
    for (const auto& c : creatures) {
        double dx = static_cast<double>(x) - c->x, dy = static_cast<double>(y) - c->y;
        if (std::pow(dx * dx + dy * dy, 0.5) < rad) hit(*c);
    }
}

void TAreaEffect::Init(int32_t x_, int32_t y_, const std::string& name, int32_t burst, float dot_,
                       int32_t rad_, int32_t life_, float animStep_, int32_t frames_, uint8_t s_) {
    gfx = platform::LoadImageStrip("gfx\\" + name + ".png", kCellSize, kCellSize, 0, frames_,
                                   platform::kImageDefault);
    platform::MidHandle(gfx);
    frames = frames_;
    x = static_cast<float>(x_);
    y = static_cast<float>(y_);
    dot = dot_;
    life = life_;
    animStep = animStep_;
    rad = rad_;
    s = s_;
    ForEachInReach([burst](TCreature& c) { c.hp -= static_cast<float>(burst); });
    effects.Append(shared_from_this());
}

void TAreaEffect::Update() {
    platform::SetColor(255, 255, 255);
    if (gfx)
        platform::DrawImage(gfx, x, y, TruncInt(a));
    else
        DrawPlaceholder(x, y, kCellSize, kCellSize);
    ForEachInReach([this](TCreature& c) { c.hp -= dot; });
    life = TruncInt(life - 1.0); // saturating: the most negative life still ends at once
    a = a + animStep;
    a = static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(frames)));
    if (life > 0) return;
    auto self = shared_from_this(); // the list may hold the last reference
    if (s == 1) {
        TCreature::Create(1, 0, TruncInt(x), TruncInt(y), kRaisedHp, "GFX\\skeletton", "Skeletton",
                          kRaisedDmg, 0);
        platform::PlaySound(platform::Sound::Risen, x, y);
    }
    effects.Remove(this);
}

void TAreaEffect::UpdateAll() {
    for (const auto& e : effects) e->Update();
}
