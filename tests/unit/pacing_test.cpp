// Frame pacing on the fake clock, also where the 32-bit clock wraps.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "headless.h"
#include "pacing.h"

namespace {

TEST(Pacing, SlotsRun16And17And17) {
    platform::headless::Reset();
    platform::OpenWindow(800, 600);
    for (int i = 0; i < 60; i++) platform::Present();
    auto times = platform::headless::PresentTimes();
    ASSERT_EQ(times.size(), 60u);
    EXPECT_EQ(times[0], 16);
    EXPECT_EQ(times[1], 33);
    EXPECT_EQ(times[2], 50);
    EXPECT_EQ(times[59], 1000);
}

TEST(Pacing, LateFrameRestartsDeadlineFromNow) {
    platform::Pacer p;
    p.Start(0);
    EXPECT_EQ(p.NextWait(0), 16);
    EXPECT_EQ(p.NextWait(100), 0); // late: deadline becomes now
    EXPECT_EQ(p.Deadline(), 100);
    EXPECT_EQ(p.NextWait(100), 17); // carry 120 -> one extra ms
}

// Opened 100 ms before the clock passes 2^31: the slots keep their 16, 17, 17
// pattern across the wrap, and a late frame there still restarts from now.
TEST(Pacing, TheClockWrapsUnderneath) {
    constexpr int32_t kStart = INT32_MAX - 99; // ms
    platform::headless::Reset();
    platform::headless::SetClock(kStart);
    platform::OpenWindow(800, 600);
    for (int i = 0; i < 60; i++) platform::Present();
    auto times = platform::headless::PresentTimes();
    ASSERT_EQ(times.size(), 60u);
    const int32_t slots[3] = {16, 17, 17};
    int32_t previous = kStart;
    for (size_t i = 0; i < times.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(platform::ClockDiff(times[i], previous), slots[i % 3]);
        previous = times[i];
    }
    EXPECT_EQ(platform::ClockDiff(times[59], kStart), 1000);
    EXPECT_LT(times[59], 0);

    platform::Pacer p;
    p.Start(INT32_MAX - 10);
    EXPECT_EQ(p.NextWait(INT32_MAX - 10), 16);
    EXPECT_EQ(p.NextWait(INT32_MIN + 50), 0); // late, past the wrap
    EXPECT_EQ(p.Deadline(), INT32_MIN + 50);
    EXPECT_EQ(p.NextWait(INT32_MIN + 50), 17);
}

} // namespace
