// Our own generator (PCG32) and an unbiased range, so a seed gives the same
// sequence with every compiler and standard library; and the system's uptime,
// which the start-up seeds from.
#include <chrono>
#include <cstdint>
#include <optional>

#include "platform.h"
#include "seed.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

namespace platform {
namespace {

std::optional<int32_t> fixedUptime; // constant-initialised: safe to set from any static init

uint64_t pcgState = 0x853c49e6748fea9bULL;
constexpr uint64_t kPcgMultiplier = 6364136223846793005ULL;
constexpr uint64_t kPcgIncrement = 1442695040888963407ULL;

uint32_t NextU32() {
    uint64_t old = pcgState;
    pcgState = old * kPcgMultiplier + kPcgIncrement;
    uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

} // namespace

int32_t UptimeMillisecs() {
    if (fixedUptime) return *fixedUptime;
#ifdef __EMSCRIPTEN__
    // A page's steady clock counts from its own load, alike on every load; the
    // wall clock's milliseconds differ from one to the next.
    return static_cast<int32_t>(static_cast<int64_t>(emscripten_date_now()));
#else
    // The steady clock counts from system start on Linux and Windows alike.
    return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
#endif
}

void FixUptime(std::optional<int32_t> ms) { fixedUptime = ms; }

void SeedRnd(int32_t seed) {
    pcgState = 0;
    NextU32();
    pcgState += static_cast<uint64_t>(static_cast<uint32_t>(seed));
    NextU32();
}

int32_t Rand(int32_t lo, int32_t hi) {
    if (hi < lo) {
        int32_t t = lo;
        lo = hi;
        hi = t;
    }
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1; // 1 .. 2^32
    if (span > 0xffffffffULL) return static_cast<int32_t>(NextU32());
    // Reject the top sliver that would make some values more likely than others.
    uint32_t s = static_cast<uint32_t>(span);
    uint32_t limit = static_cast<uint32_t>(0x100000000ULL - (0x100000000ULL % s));
    uint32_t r;
    do {
        r = NextU32();
    } while (limit != 0 && r >= limit);
    return static_cast<int32_t>(lo + static_cast<int64_t>(r % s));
}

} // namespace platform
