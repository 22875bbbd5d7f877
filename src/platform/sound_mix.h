// How the game's sounds are mixed, without SDL: which file each sound is, its
// voice group and flood limits, the stereo placement, the headroom that keeps
// any crowd of voices from clipping, the held loops (fire crackle, hum) and
// the mute. The SDL layer carries out what this decides; the tests read it as
// tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform.h"

namespace platform::sound {

// Voices are shared within a group only, so a crowd of deaths never takes the
// voice of a spell and a wave's call is never cut by hits.
enum class Group { Spells, Hits, Deaths, Events };
constexpr int kGroupCount = 4;

struct SoundInfo {
    const char* file; // in sfx/
    Group group;
    int32_t minGapMs; // ms, shortest time between two starts of this sound
    int maxCopies;    // at once; a further start cuts the oldest copy
    float gain;       // 0..1, before placement and headroom
};
const SoundInfo& Info(Sound sound);

struct GroupInfo {
    int firstVoice;
    int voices;
};
const GroupInfo& Info(Group group);
constexpr int kEffectVoices = 13;         // all groups together
constexpr int kFireVoice = kEffectVoices; // the crackle's own loop
constexpr int kHumVoice = kEffectVoices + 1;
constexpr int kVoiceCount = kEffectVoices + 2;

constexpr const char* kFireFile = "fire.wav";
constexpr const char* kHumFile = "hum.wav";
const char* MusicFile(Music which); // null for none

constexpr float kFireGain = 0.35f;
constexpr float kHumGain = 0.3f;
constexpr float kMusicGain = 0.25f; // under the effects

// Left and right gains of a source at frame x: constant power, and never fully
// in one speaker even at the frame's edge or beyond it.
struct Pan {
    float left = 0, right = 0;
};
Pan PanFor(float x);
constexpr float kFrameWidth = 800; // pixels
constexpr float kPanSpread = 0.7f; // of the way from the middle to one speaker, at the edge

// The hum's pitch at a mana level 0..1 (1: the file as it is).
double HumRate(float level);

// One decision of the mixer, in the order the layer must carry it out.
struct Start {
    int voice = 0;  // whatever plays there is cut
    float left = 0; // gains with the sound's own gain, before headroom
    float right = 0;
};

// What the layer must do with the held loops.
enum class LoopChange { None, Start, Stop };
struct LoopChanges {
    LoopChange fire = LoopChange::None, hum = LoopChange::None;
};
// Missiles leave every third frame once the mana is spent, so the crackle
// outlasts a frame without one; a loop nobody keeps saying on lapses.
constexpr int32_t kFireHoldMs = 120; // ms
constexpr int32_t kHumHoldMs = 100;  // ms
// A voice counts as sounding a little past its length: the device plays it
// up to a buffer later than it was started.
constexpr int32_t kEndMarginMs = 100; // ms

class Mixer {
public:
    // A start of `sound` that lasts `lengthMs`, at `nowMs`; nothing when flood
    // control or the mute drops it.
    std::optional<Start> Play(Sound sound, float x, int32_t nowMs, int32_t lengthMs);

    // The held loops, said every frame of play; Tick ends the ones nobody
    // has kept saying are on.
    LoopChange Fire(bool flowing, float x, int32_t nowMs);
    LoopChange Hum(bool channelling, float level, int32_t nowMs);
    LoopChanges Tick(int32_t nowMs);
    Pan FirePan() const { return firePan_; }
    float HumLevel() const { return humLevel_; }
    bool FireOn() const { return fireOn_; }
    bool HumOn() const { return humOn_; }
    void SetMusic(Music which) { music_ = which; }
    Music CurrentMusic() const { return music_; }

    // The one factor (0..1] for every voice and the music, so that the sum of
    // all that may sound at once, side by side, stays below full scale.
    float Headroom(int32_t nowMs) const;
    // Whether `voice` may still be sounding at `nowMs`.
    bool Busy(int voice, int32_t nowMs) const;
    Sound VoiceSound(int voice) const { return voices_[voice].sound; }

private:
    struct Voice {
        bool used = false;
        Sound sound = Sound::Ice;
        int32_t start = 0, end = 0; // ms
        Pan gains;
    };
    std::array<Voice, kEffectVoices> voices_{};
    std::array<std::optional<int32_t>, kSoundCount> lastStart_{};
    bool fireOn_ = false, humOn_ = false;
    int32_t fireSaid_ = 0, humSaid_ = 0; // ms, when each was last said to go on
    Pan firePan_;
    float humLevel_ = 0;
    Music music_ = Music::None;
};

// The mute, for M and the browser page's button: every sound stops being heard
// at once and the game goes on as before. Not remembered between runs.
void SetMuted(bool muted);
bool ToggleMute(); // the new state
bool IsMuted();

} // namespace platform::sound
