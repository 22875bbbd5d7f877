// Blood stains: making them, the nearest-stain search and drawing them.
#include <vector>

#include "game_fixture.h"

namespace {

using platform::headless::DrawCall;
using platform::headless::Draws;

using BloodStainTest = GameTest;

// The distance is cut to a whole number and has to be below 1000, and a later stain wins only if
// its number is smaller. So (5, 3) at 5.83 beats a later (5, 1) at 5.10, since both count as 5.
TEST_F(BloodStainTest, FindNearest) {
    struct Spot {
        int32_t x, y;
    };
    struct Case {
        const char* name;
        std::vector<Spot> stains;
        int32_t qx, qy;
        int expected; // index into stains, -1 for none
    };
    const Case cases[] = {
        {"no stains", {}, 0, 0, -1},
        {"exactly 1000 away (600, 800) is never found", {{600, 800}}, 0, 0, -1},
        {"1000 away the other way round", {{-500, -700}}, 100, 100, -1},
        {"999.2 away counts as 999", {{600, 799}}, 0, 0, 0},
        {"5.83 and 5.10 tie at 5: the older wins", {{5, 3}, {5, 1}}, 0, 0, 0},
        {"6.08 then 5.83: the nearer wins", {{6, 1}, {5, 3}}, 0, 0, 1},
        {"on the query point", {{40, 40}, {50, 60}}, 50, 60, 1},
        {"two on the query point: the older wins", {{50, 60}, {50, 60}}, 50, 60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the list, so that the indices in the case match the places in the list.
        ResetWorld();
        for (const Spot& s : c.stains) TBloodStain::Create(s.x, s.y);
        // The stains are collected from the list itself, oldest first, to turn an expected index
        // into the object it stands for.
        std::vector<std::shared_ptr<TBloodStain>> made;
        for (const auto& s : bloodStains) made.push_back(s);
        auto found = TBloodStain::FindNearest(c.qx, c.qy);
        EXPECT_EQ(found, c.expected < 0 ? nullptr : made[static_cast<size_t>(c.expected)]);
        // The search takes nothing away: a second one finds the same.
        EXPECT_EQ(TBloodStain::FindNearest(c.qx, c.qy), found);
        EXPECT_EQ(bloodStains.Count(), c.stains.size());
    }
}

// The handle is half the picture's size, 16 and 8 for 32 by 16. It belongs to the shared image,
// and creating three stains leaves it there rather than moving it further. Two stains on one spot
// both stay in the list.
TEST_F(BloodStainTest, CreateAppendsAndCentresTheSharedImage) {
    bloodImage = FakeImage("gfx/blood.png", 32, 16);
    TBloodStain::Create(10, -20);
    TBloodStain::Create(10, -20);
    TBloodStain::Create(300, 200);
    ASSERT_EQ(bloodStains.Count(), 3u);
    EXPECT_EQ(bloodStains.Last()->x, 300);
    EXPECT_EQ(bloodStains.Last()->y, 200);
    EXPECT_EQ(bloodImage->handleX, 16);
    EXPECT_EQ(bloodImage->handleY, 8);
}

// The second stain lies outside the 800 by 600 window and is still drawn, so nothing is left out
// by position.
TEST_F(BloodStainTest, DrawAllDrawsEveryStainInWhite) {
    bloodImage = FakeImage("gfx/blood.png", 32, 16);
    TBloodStain::Create(100, 50);
    TBloodStain::Create(-3, 700);
    // A colour other than white, so the white in the record has to come from DrawAll.
    platform::SetColor(200, 0, 0);
    TBloodStain::DrawAll();
    const auto& d = Draws();
    ASSERT_EQ(d.size(), 2u);
    const float expected[2][2] = {{100, 50}, {-3, 700}};
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(d[i].kind, DrawCall::kImage);
        EXPECT_EQ(d[i].image, bloodImage->data.get());
        EXPECT_EQ(d[i].frame, 0);
        EXPECT_EQ(d[i].x, expected[i][0]);
        EXPECT_EQ(d[i].y, expected[i][1]);
        EXPECT_EQ(d[i].handleX, 16);
        EXPECT_EQ((std::vector<int>{d[i].r, d[i].g, d[i].b}), (std::vector<int>{255, 255, 255}));
    }
}

TEST_F(BloodStainTest, DrawAllWithoutStainsStillSetsWhite) {
    platform::SetColor(200, 0, 0);
    TBloodStain::DrawAll();
    EXPECT_TRUE(Draws().empty());
    // With no stains there is no draw to inspect, so a text is drawn just to record the current
    // colour.
    platform::DrawText("probe", 0, 0);
    EXPECT_EQ((std::vector<int>{Draws()[0].r, Draws()[0].g, Draws()[0].b}),
              (std::vector<int>{255, 255, 255}));
}

TEST_F(BloodStainTest, WithoutTheImageStainsStillWork) {
    ASSERT_EQ(bloodImage, nullptr);
    TBloodStain::Create(100, 50);
    // One unit away from the stain: the search goes by the stain's position and needs no picture.
    auto found = TBloodStain::FindNearest(101, 50);
    ASSERT_NE(found, nullptr);
    TBloodStain::DrawAll(); // a stand-in box of the implementer's choosing
    EXPECT_EQ(Draws().size(), 1u);
    bloodStains.Remove(found);
    EXPECT_TRUE(bloodStains.Empty());
}

} // namespace
