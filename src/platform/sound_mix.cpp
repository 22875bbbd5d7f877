// The mixing policy: the sound table, voice groups, flood control, placement,
// headroom and the held loops. Pure arithmetic on times the caller gives.
#include "sound_mix.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace platform::sound {
namespace {

constexpr SoundInfo kSounds[kSoundCount] = {
    {"ice.wav", Group::Spells, 60, 3, 0.7f},
    {"blast.wav", Group::Spells, 100, 2, 0.9f},
    {"stain.wav", Group::Spells, 80, 2, 0.8f},
    {"heal.wav", Group::Spells, 100, 2, 0.6f},
    {"summon.wav", Group::Spells, 100, 2, 0.6f},
    {"risen.wav", Group::Spells, 100, 2, 0.7f},
    {"fizzle.wav", Group::Spells, 150, 1, 0.5f},
    {"hit_ice.wav", Group::Hits, 50, 3, 0.5f},
    {"hit_fire.wav", Group::Hits, 60, 3, 0.35f},
    // Said in every frame of a blow, so the gap is the blows' beat.
    {"melee.wav", Group::Hits, 250, 2, 0.35f},
    {"die_zombie.wav", Group::Deaths, 70, 3, 0.55f},
    {"die_troll.wav", Group::Deaths, 70, 3, 0.55f},
    {"die_daemon.wav", Group::Deaths, 70, 3, 0.55f},
    {"die_skeleton.wav", Group::Deaths, 100, 2, 0.6f},
    {"hurt.wav", Group::Events, 300, 1, 0.6f},
    {"die_wizard.wav", Group::Events, 0, 1, 0.9f},
    {"wave.wav", Group::Events, 500, 1, 0.7f},
    {"wave_last.wav", Group::Events, 500, 1, 0.8f},
    {"start.wav", Group::Events, 300, 1, 0.7f},
};

constexpr GroupInfo kGroups[kGroupCount] = {
    {0, 4},  // spells
    {4, 3},  // hits
    {7, 4},  // deaths
    {11, 2}, // events
};
static_assert(kGroups[kGroupCount - 1].firstVoice + kGroups[kGroupCount - 1].voices ==
              kEffectVoices);

// The sum of everything that may sound at once, per side, stays below full
// scale. The files peak at -1 dBFS, but resampling them to the device's rate
// overshoots at sharp edges (a square wave's by about a tenth), so the sum of
// the gains leaves room for that.
constexpr float kCeiling = 0.8f;
constexpr float kCentre = 0.70710678f; // constant power: each side of a centred source

std::atomic<bool> muted{false};

int32_t Since(int32_t now, int32_t then) {
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
}

} // namespace

const SoundInfo& Info(Sound sound) { return kSounds[static_cast<int>(sound)]; }
const GroupInfo& Info(Group group) { return kGroups[static_cast<int>(group)]; }

const char* MusicFile(Music which) {
    switch (which) {
    case Music::Title:
        return "title.ogg";
    case Music::Play:
        return "music.ogg";
    default:
        return nullptr;
    }
}

Pan PanFor(float x) {
    // A NaN source sits in the middle rather than nowhere.
    double p = std::isnan(x) ? 0.0 : std::clamp(2.0 * x / kFrameWidth - 1.0, -1.0, 1.0);
    const double angle = (p * kPanSpread + 1.0) * (3.14159265358979323846 / 4.0);
    return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

double HumRate(float level) {
    const double l = std::isnan(level) ? 0.0 : std::clamp(static_cast<double>(level), 0.0, 1.0);
    // From a fifth below the file's pitch to a fourth above it.
    return 0.667 + l * (1.333 - 0.667);
}

std::optional<Start> Mixer::Play(Sound sound, float x, int32_t nowMs, int32_t lengthMs) {
    const int index = static_cast<int>(sound);
    if (index < 0 || index >= kSoundCount || IsMuted()) return std::nullopt;
    const SoundInfo& info = Info(sound);
    if (lastStart_[index] && Since(nowMs, *lastStart_[index]) < info.minGapMs) return std::nullopt;

    const GroupInfo& group = Info(info.group);
    int copies = 0, oldestCopy = -1, oldest = -1, free = -1;
    for (int v = group.firstVoice; v < group.firstVoice + group.voices; v++) {
        if (!Busy(v, nowMs)) {
            if (free < 0) free = v;
            continue;
        }
        const Voice& voice = voices_[v];
        auto older = [&](int other) {
            return other < 0 || Since(voice.start, voices_[other].start) < 0;
        };
        if (voice.sound == sound) {
            copies++;
            if (older(oldestCopy)) oldestCopy = v;
        }
        if (older(oldest)) oldest = v;
    }
    const int chosen = copies >= info.maxCopies ? oldestCopy : free >= 0 ? free : oldest;

    const Pan pan = PanFor(x);
    Voice& voice = voices_[chosen];
    voice.used = true;
    voice.sound = sound;
    voice.start = nowMs;
    voice.end = static_cast<int32_t>(static_cast<uint32_t>(nowMs) +
                                     static_cast<uint32_t>(std::max(lengthMs, 0) + kEndMarginMs));
    voice.gains = {pan.left * info.gain, pan.right * info.gain};
    lastStart_[index] = nowMs;
    return Start{chosen, voice.gains.left, voice.gains.right};
}

bool Mixer::Busy(int voice, int32_t nowMs) const {
    if (voice < 0 || voice >= kEffectVoices) return false;
    const Voice& v = voices_[voice];
    return v.used && Since(v.end, nowMs) > 0;
}

LoopChange Mixer::Fire(bool flowing, float x, int32_t nowMs) {
    if (flowing) {
        fireSaid_ = nowMs;
        firePan_ = PanFor(x);
        if (fireOn_) return LoopChange::None;
        fireOn_ = true;
        return LoopChange::Start;
    }
    return Tick(nowMs).fire;
}

LoopChange Mixer::Hum(bool channelling, float level, int32_t nowMs) {
    if (channelling) {
        humSaid_ = nowMs;
        humLevel_ = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f);
        if (humOn_) return LoopChange::None;
        humOn_ = true;
        return LoopChange::Start;
    }
    // The button let go: the hum ends at once, not after a hold.
    if (!humOn_) return LoopChange::None;
    humOn_ = false;
    return LoopChange::Stop;
}

LoopChanges Mixer::Tick(int32_t nowMs) {
    LoopChanges c;
    if (fireOn_ && Since(nowMs, fireSaid_) > kFireHoldMs) {
        fireOn_ = false;
        c.fire = LoopChange::Stop;
    }
    if (humOn_ && Since(nowMs, humSaid_) > kHumHoldMs) {
        humOn_ = false;
        c.hum = LoopChange::Stop;
    }
    return c;
}

float Mixer::Headroom(int32_t nowMs) const {
    float left = 0, right = 0;
    for (int v = 0; v < kEffectVoices; v++) {
        if (!Busy(v, nowMs)) continue;
        left += voices_[v].gains.left;
        right += voices_[v].gains.right;
    }
    if (fireOn_) {
        left += firePan_.left * kFireGain;
        right += firePan_.right * kFireGain;
    }
    if (humOn_) {
        left += kCentre * kHumGain;
        right += kCentre * kHumGain;
    }
    if (music_ != Music::None) { // mono music goes to both sides whole
        left += kMusicGain;
        right += kMusicGain;
    }
    const float most = std::max(left, right);
    return most > kCeiling ? kCeiling / most : 1.0f;
}

void SetMuted(bool on) { muted.store(on); }
bool ToggleMute() {
    bool was = muted.load();
    while (!muted.compare_exchange_weak(was, !was)) {
    }
    return !was;
}
bool IsMuted() { return muted.load(); }

} // namespace platform::sound
