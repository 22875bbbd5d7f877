// Frame pacing on the fake clock.
#include <gtest/gtest.h>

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

} // namespace
