// The headless soak: whole programs of the real game on the fake clock under
// random player input, with the rules' invariants checked after every frame and
// the memory in use compared from one match to the next. In the immortal part
// the soak (not the game) gives the wizard his hit points back every frame, so
// each match runs the whole wave table to the program's own end.
//
//   headless_soak [--seed N] [--matches N] [--immortal N] [--base DIR] [--quiet]
//
// --matches counts matches ended by the wizard's death (or by the table), and
// --immortal the programs run with the wizard kept alive. Without a flag the
// environment's VK_SOAK_SEED, VK_SOAK_MATCHES and VK_SOAK_IMMORTAL apply.
// Game controllers come and go among the keys and the mouse: plugged in and
// out at random, every axis at any value and every button pressed, and now and
// then a program ended by holding Back.
// Exit status 0 when every check held, 1 at the first that did not (printed
// with the seed, match and frame, so the run replays with the same flags).
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "area_effect.h"
#include "blood_stain.h"
#include "creature.h"
#include "game.h"
#include "headless.h"
#include "image.h"
#include "projectile.h"

namespace {

namespace hl = platform::headless;

constexpr float kBoundLeft = 50, kBoundRight = 750, kBoundTop = 100, kBoundBottom = 550;
constexpr float kManaCap = 255;
constexpr int kWindowW = 800, kWindowH = 600;    // pixels
constexpr size_t kWarmUpMatches = 20;            // matches before the memory baseline
constexpr size_t kMatchMemorySlack = 512 * 1024; // bytes: high-water marks of buffers
constexpr size_t kLastWaveMemorySlack = 1 << 20; // bytes, across the last wave
constexpr int kLastWaveSampleEvery = 30;         // frames

struct Options {
    uint64_t seed = 1;
    long matches = 200;
    long immortal = 1;
    std::string base;
    bool quiet = false;
};

struct Failure {
    std::string what;
};

size_t InUse() { return mallinfo2().uordblks; }

// The soak's hand on the keyboard and mouse: what it holds down, as a player
// would, whatever the game forgot at a focus change.
struct Hands {
    static constexpr int kKeys[] = {'1', '2', '3', '4', '5', '6', 'W', 'A', 'S', 'D'};
    bool held[sizeof(kKeys) / sizeof(kKeys[0])] = {};
    bool buttons[4] = {};
};

// A pad the soak has plugged in: the buttons it holds, and since when Back.
struct PadHands {
    bool buttons[platform::gamepad::kButtonCount] = {};
    int32_t backSince = 0; // ms on the game clock
};
namespace gp = platform::gamepad;
constexpr int32_t kBackTap = 500; // ms: Back is let go before this, short of its Escape

class Soak {
public:
    explicit Soak(const Options& o) : opt_(o), rng_(o.seed) {}

    int Main() {
        const auto start = std::chrono::steady_clock::now();
        try {
            while (deaths_ + tableEnds_ < opt_.matches) RunProgram(false);
            for (long i = 0; i < opt_.immortal; i++) RunProgram(true);
        } catch (const Failure& f) {
            std::fprintf(stderr,
                         "headless_soak: FAILED (seed %" PRIu64 ", program %ld, match %ld, "
                         "frame %d of it): %s\n",
                         opt_.seed, programs_, matches_, matchFrames_, f.what.c_str());
            return 1;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Report(seconds);
        return 0;
    }

private:
    [[noreturn]] void Fail(const std::string& what) { throw Failure{what}; }
    void Check(bool ok, const char* what) {
        if (!ok) Fail(what);
    }

    int Random(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

    void RunProgram(bool immortal) {
        hl::Reset();
        platform::SetBaseDirectory(opt_.base);
        hl::SetUptime(static_cast<int32_t>(rng_())); // the game's own seed, from ours
        immortal_ = immortal;
        programs_++;
        wasRunning_ = false;
        onTitle_ = false;
        endIntended_ = false;
        endingOnBack_ = false;
        pads_.clear();
        lastWaveSamples_ = 0;
        lastWaveMemoryFirst_ = lastWaveMemoryMax_ = lastWaveCreatures_ = 0;
        hl::OnPresent([this](int) { OnPresent(); });
        int status = -1;
        try {
            TGame::Run();
        } catch (const hl::ProgramEnded& end) {
            status = end.status;
        }
        hl::OnPresent(nullptr);
        Check(status == 0, "the program ended with a status other than 0");
        const bool tableEnded = waveIndex == waveCount && !endIntended_;
        Check(tableEnded || endIntended_, "the program ended without Escape or the table's end");
        if (tableEnded) {
            tableEnds_++;
            matches_++;
            if (immortal) immortalEnds_++;
            lastMatchWave_ = waveIndex;
        }
        if (immortal) {
            Check(tableEnded, "an immortal match did not run the table to the program's end");
            Check(lastWaveSamples_ > 0, "no frame of the last wave was seen");
            Check(lastWaveMemoryMax_ - lastWaveMemoryFirst_ <= kLastWaveMemorySlack,
                  "memory grew during the last wave");
        }
        // Everything the program made goes when its globals are reset.
        prev_.clear();
        TGame::ResetGlobals();
        hl::Reset();
        CheckAllGone("after the program ended");
    }

    // ---- Once per Present ----------------------------------------------------

    void OnPresent() {
        const bool playFrame = running || wasRunning_; // the death frame too
        if (playFrame && matchJustEnded_) titlesSkipped_++;
        matchJustEnded_ = false;
        if (playFrame) {
            frames_++;
            matchFrames_++;
            onTitle_ = false;
            CheckFrame();
            wasRunning_ = running;
            if (running)
                PlayInput();
            else
                MatchEnded();
        } else {
            if (!onTitle_) NewMatch();
            titleFrames_++;
            TitleInput();
        }
        channelled_ = platform::MouseDown(platform::kMouseRight);
        CheckSounds();
    }

    // Every sound call of the frame is one the platform can place, and the
    // record is emptied, so that memory is measured for the game alone.
    void CheckSounds() {
        for (const hl::SoundCall& c : hl::SoundCalls()) {
            if (c.kind == hl::SoundCall::kPlay) {
                const int i = static_cast<int>(c.sound);
                Check(i >= 0 && i < platform::kSoundCount, "a sound outside the table");
                if (i >= 0 && i < platform::kSoundCount) soundsMade_[i]++;
            }
            Check(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.level),
                  "a sound placed nowhere");
        }
        hl::ClearSoundCalls();
    }

    void NewMatch() {
        onTitle_ = true;
        endingOnBack_ = false; // a death came first: the next match ends the program
        // The old match's objects are gone once the new one is built.
        prev_.clear();
        CheckAllGone("at the next match's title screen");
        const size_t inUse = InUse();
        matchMemory_.push_back(inUse);
        if (matchMemory_.size() == kWarmUpMatches) baseline_ = inUse;
        if (matchMemory_.size() > kWarmUpMatches && inUse > baseline_ + kMatchMemorySlack)
            Fail("memory in use grew from match to match: " + std::to_string(baseline_) + " -> " +
                 std::to_string(inUse) + " bytes");
        titleWait_ = Chance(0.1) ? Random(300, 900) : Random(0, 40); // > 5 s: the wave is due
        matchFrames_ = 0;
    }

    void MatchEnded() {
        deaths_++;
        matches_++;
        lastMatchWave_ = waveIndex;
        if (waveIndex > maxWave_) maxWave_ = waveIndex;
        wavesReached_[waveIndex]++;
        Check(!immortal_, "the wizard died although the soak kept his hit points up");
        // A space hit during play (a pad's Start) is still counted when the
        // title screen asks, which then ends at once, before any frame of its
        // own: the next frame may be the new match's first.
        prev_.clear();
        matchFrames_ = 0;
        matchJustEnded_ = true;
    }

    void TitleInput() {
        // Whatever is typed on the title screen is forgotten when it ends.
        if (Chance(0.05)) hl::PressKey(platform::kKeyEscape);
        if (Chance(0.2)) RandomInput();
        if (titleWait_-- > 0) return;
        if (!immortal_ && deaths_ + tableEnds_ >= opt_.matches) {
            // Enough: start one more match only to leave it with Escape.
            endAfterStart_ = true;
        }
        hl::PressKey(platform::kKeySpace);
    }

    void PlayInput() {
        if (immortal_) player->hp = static_cast<float>(player->maxHp);
        if (endAfterStart_) {
            endAfterStart_ = false;
            endIntended_ = true;
            if (programs_ % 2 == 1) {
                // Every other program ends on a pad's Back, held until its
                // Escape comes; let go first, as a stale hold never fires.
                if (pads_.empty()) PlugPad();
                auto& [id, pad] = *pads_.begin();
                hl::PadButtonEvent(id, gp::kBack, false);
                hl::PadButtonEvent(id, gp::kBack, true);
                pad.buttons[gp::kBack] = true;
                pad.backSince = platform::Millisecs();
                endingOnBack_ = true;
                endsOnBack_++;
            } else {
                hl::PressKey(platform::kKeyEscape);
            }
            return;
        }
        if (endingOnBack_) return;
        RandomInput();
        // Slow frames now and then, and a rare stall of seconds: the clock runs
        // on (but not past a held Back's tap).
        if (!BackHeld() && Chance(0.01)) hl::AdvanceClock(Random(17, 200));
        if (!BackHeld() && Chance(0.001)) hl::AdvanceClock(Random(1000, 12000));
    }

    bool BackHeld() const {
        for (const auto& [id, pad] : pads_)
            if (pad.buttons[gp::kBack]) return true;
        return false;
    }

    // Any value an axis may report, and some no device should.
    double AxisValue() {
        switch (Random(0, 9)) {
        case 0:
            return 0;
        case 1:
            return Chance(0.5) ? 1 : -1;
        case 2:
            return Random(-1, 1) * 1e9;
        case 3:
            return Chance(0.5) ? std::numeric_limits<double>::quiet_NaN()
                               : std::numeric_limits<double>::infinity();
        default:
            return std::uniform_real_distribution<double>(-1.5, 1.5)(rng_);
        }
    }

    void PlugPad() {
        const int id = Random(0, 11);
        if (hl::PadPlugEvent(id)) {
            if (pads_.emplace(id, PadHands{}).second) padPlugs_++;
        } else {
            Check(static_cast<int>(pads_.size()) >= gp::kMaxPads,
                  "a pad was refused with room for it");
            padsRefused_++;
        }
    }

    // Pads in most of the time, mostly one, now and then a crowd past the
    // limit; their controls pressed and moved far more often than a player
    // would. Start is left alone in play but for a rare press: its hit would
    // end the next title screen before it showed.
    void PadInput() {
        if (Chance(pads_.empty() ? 0.003 : 0.0005)) PlugPad();
        if (Chance(0.0002))
            for (int i = 0; i < 12; i++) PlugPad();
        for (auto& [id, pad] : pads_) {
            if (pad.buttons[gp::kBack] &&
                platform::ClockDiff(platform::Millisecs(), pad.backSince) >= kBackTap) {
                pad.buttons[gp::kBack] = false;
                hl::PadButtonEvent(id, gp::kBack, false);
            }
        }
        if (channelRun_ > 100) {
            // The long channelling leaves the spells alone on the pads too.
            for (auto& [id, pad] : pads_) {
                for (int b : {gp::kA, gp::kB, gp::kX, gp::kY, gp::kLeftShoulder}) {
                    if (!pad.buttons[b]) continue;
                    pad.buttons[b] = false;
                    hl::PadButtonEvent(id, static_cast<gp::Button>(b), false);
                }
                hl::PadAxisEvent(id, gp::kLeftTrigger, 0);
            }
            return;
        }
        if (!pads_.empty() && Chance(pads_.size() > 2 ? 0.02 : 0.003)) {
            auto it = std::next(pads_.begin(), Random(0, static_cast<int>(pads_.size()) - 1));
            hl::PadUnplugEvent(it->first);
            pads_.erase(it);
            padUnplugs_++;
        }
        for (auto& [id, pad] : pads_) {
            if (Chance(0.08)) {
                hl::PadAxisEvent(id, static_cast<gp::Axis>(Random(0, gp::kAxisCount - 1)),
                                 AxisValue());
                padEvents_++;
            }
            if (Chance(0.04)) {
                const int b = Random(0, gp::kButtonCount - 1);
                if (b == gp::kStart && running && !Chance(0.02)) continue;
                pad.buttons[b] = !pad.buttons[b];
                if (b == gp::kBack && pad.buttons[b]) pad.backSince = platform::Millisecs();
                hl::PadButtonEvent(id, static_cast<gp::Button>(b), pad.buttons[b]);
                padEvents_++;
            }
        }
    }

    void RandomInput() {
        // Now and then a long walk one way, so that the wizard meets the walls.
        if (runFrames_ > 0) {
            runFrames_--;
        } else if (Chance(0.004)) {
            runKey_ = Random(6, 9); // W A S D
            runFrames_ = Random(100, 600);
        }
        // And now and then a long channelling with the spells left alone, so that
        // the mana meets its cap (casting then spends what was gathered).
        if (channelRun_ > 0) {
            channelRun_--;
        } else if (Chance(0.003)) {
            channelRun_ = Random(300, 700);
        }
        for (size_t i = 0; i < std::size(Hands::kKeys); i++) {
            const int key = Hands::kKeys[i];
            const bool spell = i < 6;
            if (spell && channelRun_ > 100) {
                if (hands_.held[i]) {
                    hands_.held[i] = false;
                    hl::KeyUpEvent(key);
                }
                continue;
            }
            if (runFrames_ > 0 && static_cast<int>(i) == runKey_) {
                if (!hands_.held[i]) {
                    hands_.held[i] = true;
                    hl::KeyDownEvent(key);
                }
            } else if (Chance(0.03)) {
                hands_.held[i] = !hands_.held[i];
                if (hands_.held[i])
                    hl::KeyDownEvent(key);
                else
                    hl::KeyUpEvent(key);
            } else if (hands_.held[i] && Chance(0.02)) {
                hl::KeyDownEvent(key, true); // auto-repeat
            }
            if (Chance(0.01)) hl::PressKey(key);
        }
        for (int b = 1; b <= 3; b++) {
            const double p = b == platform::kMouseRight ? 0.02 : 0.005;
            if (b == platform::kMouseRight && channelRun_ > 0) {
                if (!hands_.buttons[b]) {
                    hands_.buttons[b] = true;
                    hl::ButtonDownEvent(b);
                }
            } else if (Chance(p)) {
                hands_.buttons[b] = !hands_.buttons[b];
                if (hands_.buttons[b])
                    hl::ButtonDownEvent(b);
                else
                    hl::ButtonUpEvent(b);
            }
        }
        if (Chance(0.1)) {
            const bool captured =
                platform::MouseDown(1) || platform::MouseDown(2) || platform::MouseDown(3);
            if (captured && Chance(0.3))
                hl::MouseMoveEvent(Random(-20000, 20000), Random(-20000, 20000));
            else
                hl::MouseMoveEvent(Random(0, kWindowW - 1), Random(0, kWindowH - 1));
        }
        if (Chance(0.002)) hl::FocusEvent();
        PadInput();
    }

    // ---- The invariants --------------------------------------------------------

    template <typename T> static size_t Walk(const TList<T>& list, const char* name) {
        size_t n = 0;
        for (const auto& e : list) {
            if (!e) throw Failure{std::string("a null entry in ") + name};
            n++;
        }
        if (n != list.Count()) throw Failure{std::string("the count of ") + name + " is off"};
        return n;
    }

    template <typename T>
    void Track(const TList<T>& list, std::unordered_set<const void*>& seen,
               std::vector<std::weak_ptr<const void>>& tracked) {
        for (const auto& e : list) {
            if (seen.insert(e.get()).second) tracked.push_back(std::shared_ptr<const void>(e));
        }
    }

    // Without a pad, only what the soak's own hands hold may read held: a pad
    // gone has left nothing behind.
    void CheckNothingLeftByPads() {
        if (!pads_.empty()) return;
        for (size_t i = 0; i < std::size(Hands::kKeys); i++)
            if (platform::KeyDown(Hands::kKeys[i]) && !hands_.held[i])
                Fail(std::string("key ") + static_cast<char>(Hands::kKeys[i]) +
                     " held with no hand or pad on it");
        Check(!platform::KeyDown(platform::kKeySpace) && !platform::KeyDown(platform::kKeyEscape),
              "space or Escape held with no pad plugged in");
        for (int b = 1; b <= 3; b++)
            if (platform::MouseDown(b) && !hands_.buttons[b])
                Fail("mouse button " + std::to_string(b) + " held with no hand or pad on it");
    }

    void CheckFrame() {
        Check(player != nullptr, "no player during play");
        CheckNothingLeftByPads();
        if (!pads_.empty()) padFrames_++;
        const size_t count = Walk(creatures, "creatures");
        Walk(projectiles, "projectiles");
        Walk(effects, "effects");
        Walk(bloodStains, "bloodStains");
        if (count > peakCreatures_) peakCreatures_ = count;

        std::unordered_set<const TCreature*> now;
        size_t wizards = 0;
        for (const auto& c : creatures) {
            now.insert(c.get());
            Check(c->npc <= 1 && c->team <= 1, "a creature of no known kind");
            Check(std::isfinite(c->x) && std::isfinite(c->y) && !std::isnan(c->hp),
                  "a creature at no number");
            Check(c->maxHp > 0, "a creature without maximum hit points");
            if (c->npc == 0) wizards++;
        }
        const bool alive = now.count(player.get()) != 0;
        if (alive) {
            Check(wizards == 1, "more than one wizard in creatures");
            Check(creatures.First() == player, "the wizard is not the first creature");
            Check(running, "the wizard is listed but the match is over");
            Check(player->x >= kBoundLeft && player->x <= kBoundRight && player->y >= kBoundTop &&
                      player->y <= kBoundBottom,
                  "the wizard left his bounds");
            wallFrames_ += player->x == kBoundLeft || player->x == kBoundRight ||
                           player->y == kBoundTop || player->y == kBoundBottom;
            if (channelled_) {
                channelledFrames_++;
                fullManaFrames_ += player->mana == kManaCap;
                Check(player->mana <= kManaCap, "mana above 255 after a channelling frame");
            }
        } else {
            Check(wizards == 0, "a wizard in creatures who is not the player");
            Check(!running, "the wizard is gone but the match goes on");
            Check(!(player->hp > 0), "the wizard left creatures alive");
        }
        // A creature dies in its own update: one that ended the last frame without
        // hit points and was updated since must be gone; nobody leaves alive.
        for (const auto& [c, wasDead] : prev_) {
            const bool listed = now.count(c.get()) != 0;
            if (!listed) Check(!(c->hp > 0), "a creature left creatures with hit points");
            if (listed && wasDead && !(c->hp > 0)) Fail("a dead creature stayed in creatures");
        }
        prev_.clear();
        for (const auto& c : creatures) prev_.push_back({c, !(c->hp > 0)});

        Track(creatures, seen_, tracked_);
        Track(projectiles, seen_, tracked_);
        Track(effects, seen_, tracked_);
        Track(bloodStains, seen_, tracked_);

        if (immortal_ && waveIndex == waveCount && matchFrames_ % kLastWaveSampleEvery == 0) {
            const size_t inUse = InUse();
            if (lastWaveSamples_ == 0) {
                lastWaveMemoryFirst_ = lastWaveMemoryMax_ = inUse;
                lastWaveCreatures_ = count;
            }
            if (inUse > lastWaveMemoryMax_) lastWaveMemoryMax_ = inUse;
            lastWaveSamples_++;
        }
    }

    void CheckAllGone(const char* when) {
        for (const auto& w : tracked_) {
            if (!w.expired()) Fail(std::string("an object of an old match still lives ") + when);
        }
        objectsTracked_ += tracked_.size();
        tracked_.clear();
        seen_.clear();
    }

    void Report(double seconds) const {
        if (opt_.quiet) return;
        std::printf("headless_soak: seed %" PRIu64 ": %ld matches in %ld programs, %ld frames of "
                    "play (%ld channelling, %ld of them at full mana; %ld at a wall) and %ld of "
                    "title, in %.1f s (%.0f frames/s)\n",
                    opt_.seed, matches_, programs_, frames_, channelledFrames_, fullManaFrames_,
                    wallFrames_, titleFrames_, seconds,
                    static_cast<double>(frames_ + titleFrames_) / seconds);
        std::printf("  ended by death %ld, by the table's end %ld (immortal %ld); deepest wave "
                    "reached by a death %d; peak creatures %zu; objects tracked %zu, all freed\n",
                    deaths_, tableEnds_, immortalEnds_, maxWave_, peakCreatures_, objectsTracked_);
        std::printf("  pads: %ld plugged in, %ld unplugged, %ld refused (all %d in), %ld axis and "
                    "button events, %ld frames of play with a pad in; %ld programs ended on Back; "
                    "%ld title screens left at "
                    "once by a Start from play\n",
                    padPlugs_, padUnplugs_, padsRefused_, gp::kMaxPads, padEvents_, padFrames_,
                    endsOnBack_, titlesSkipped_);
        long sounds = 0;
        for (long n : soundsMade_) sounds += n;
        std::printf("  sounds made: %ld (ice %ld, fizzle %ld, melee %ld, deaths %ld)\n", sounds,
                    soundsMade_[static_cast<int>(platform::Sound::Ice)],
                    soundsMade_[static_cast<int>(platform::Sound::Fizzle)],
                    soundsMade_[static_cast<int>(platform::Sound::Melee)],
                    soundsMade_[static_cast<int>(platform::Sound::DieZombie)] +
                        soundsMade_[static_cast<int>(platform::Sound::DieTroll)] +
                        soundsMade_[static_cast<int>(platform::Sound::DieDaemon)]);
        std::printf("  deaths at wave:");
        for (int w = 0; w <= 23; w++)
            if (wavesReached_[w]) std::printf(" %d:%ld", w, wavesReached_[w]);
        std::printf("\n");
        if (matchMemory_.size() > kWarmUpMatches && baseline_ == 0) {
            std::printf("  memory in use: not measured (the allocator keeps no statistics, as "
                        "under the sanitizers)\n");
        } else if (matchMemory_.size() > kWarmUpMatches) {
            size_t lo = matchMemory_[0], hi = matchMemory_[0];
            for (size_t m : matchMemory_) {
                lo = std::min(lo, m);
                hi = std::max(hi, m);
            }
            std::printf("  memory in use at each match's title: first %zu, after %zu matches %zu, "
                        "last %zu, min %zu, max %zu bytes\n",
                        matchMemory_.front(), kWarmUpMatches, baseline_, matchMemory_.back(), lo,
                        hi);
        }
        if (lastWaveSamples_ > 0 && lastWaveMemoryFirst_ > 0)
            std::printf("  last wave (immortal): %zu creatures at its start; memory in use %zu at "
                        "its start, at most %zu over %d samples\n",
                        lastWaveCreatures_, lastWaveMemoryFirst_, lastWaveMemoryMax_,
                        lastWaveSamples_);
    }

    Options opt_;
    std::mt19937_64 rng_;
    Hands hands_;
    bool immortal_ = false;
    bool wasRunning_ = false, onTitle_ = false, channelled_ = false;
    bool endAfterStart_ = false, endIntended_ = false, endingOnBack_ = false;
    std::map<int, PadHands> pads_; // by the pad's id
    long padPlugs_ = 0, padUnplugs_ = 0, padsRefused_ = 0, padEvents_ = 0, padFrames_ = 0;
    long endsOnBack_ = 0, titlesSkipped_ = 0;
    bool matchJustEnded_ = false;
    int titleWait_ = 0;
    int runKey_ = 0, runFrames_ = 0, channelRun_ = 0;
    int matchFrames_ = 0;
    long programs_ = 0, matches_ = 0, deaths_ = 0, tableEnds_ = 0, immortalEnds_ = 0;
    long frames_ = 0, titleFrames_ = 0, channelledFrames_ = 0, wallFrames_ = 0;
    std::array<long, platform::kSoundCount> soundsMade_{};
    long fullManaFrames_ = 0;
    int maxWave_ = 0;
    int32_t lastMatchWave_ = 0;
    long wavesReached_[24] = {};
    size_t peakCreatures_ = 0, objectsTracked_ = 0;
    std::vector<std::pair<std::shared_ptr<TCreature>, bool>> prev_;
    std::unordered_set<const void*> seen_;
    std::vector<std::weak_ptr<const void>> tracked_;
    std::vector<size_t> matchMemory_;
    size_t baseline_ = 0;
    size_t lastWaveMemoryFirst_ = 0, lastWaveMemoryMax_ = 0, lastWaveCreatures_ = 0;
    int lastWaveSamples_ = 0;
};

bool Number(const char* text, long& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < 0) return false;
    out = v;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    o.base = VK_SOAK_BASE;
    long v = 0;
    if (const char* e = std::getenv("VK_SOAK_SEED"); e && Number(e, v)) o.seed = v;
    if (const char* e = std::getenv("VK_SOAK_MATCHES"); e && Number(e, v)) o.matches = v;
    if (const char* e = std::getenv("VK_SOAK_IMMORTAL"); e && Number(e, v)) o.immortal = v;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--base" && more) {
            o.base = argv[++i];
        } else if ((a == "--seed" || a == "--matches" || a == "--immortal") && more &&
                   Number(argv[i + 1], v)) {
            i++;
            if (a == "--seed") o.seed = static_cast<uint64_t>(v);
            if (a == "--matches") o.matches = v;
            if (a == "--immortal") o.immortal = v;
        } else {
            std::fprintf(stderr, "usage: headless_soak [--seed N] [--matches N] [--immortal N] "
                                 "[--base DIR] [--quiet]\n");
            return 2;
        }
    }
    return Soak(o).Main();
}
