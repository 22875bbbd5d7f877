// The random generator: reproducible from a seed, inclusive ranges, even spread.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "platform.h"

namespace {

std::vector<int32_t> Draw(int32_t seed, int n, int32_t lo, int32_t hi) {
    platform::SeedRnd(seed);
    std::vector<int32_t> out;
    for (int i = 0; i < n; i++) out.push_back(platform::Rand(lo, hi));
    return out;
}

TEST(Random, SameSeedSameSequence) {
    EXPECT_EQ(Draw(1234, 50, -10, 10), Draw(1234, 50, -10, 10));
    EXPECT_NE(Draw(1234, 50, -10, 10), Draw(1235, 50, -10, 10));
}

// Pinned so that a change of generator or of the range reduction is noticed:
// the game's waves and fire spread replay from the seed.
TEST(Random, FixedSequenceForSeed42) {
    EXPECT_EQ(Draw(42, 10, 0, 999),
              (std::vector<int32_t>{926, 209, 435, 755, 957, 946, 100, 271, 904, 293}));
}

TEST(Random, StaysInTheInclusiveRange) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const struct {
        int32_t lo, hi;
    } ranges[] = {{0, 0}, {7, 7},       {-10, 10},        {-3, -1},
                  {0, 1}, {kMin, kMax}, {kMax - 1, kMax}, {kMin, kMin + 2}};
    platform::SeedRnd(7);
    for (const auto& r : ranges) {
        SCOPED_TRACE(testing::Message() << r.lo << ".." << r.hi);
        for (int i = 0; i < 2000; i++) {
            int32_t v = platform::Rand(r.lo, r.hi);
            ASSERT_GE(v, r.lo);
            ASSERT_LE(v, r.hi);
        }
    }
}

TEST(Random, EveryValueOfASmallRangeComesUpEvenly) {
    constexpr int kDraws = 21000;
    std::map<int32_t, int> seen;
    for (int32_t v : Draw(99, kDraws, -10, 10)) seen[v]++;
    ASSERT_EQ(seen.size(), 21u); // -10..10, both ends included
    for (const auto& [value, count] : seen) {
        SCOPED_TRACE(value);
        EXPECT_GT(count, 800); // 1000 expected, standard deviation about 31
        EXPECT_LT(count, 1200);
    }
}

} // namespace
