// Projectiles: the launch point, flight and range, the strict hit box, and how
// the pass draws them (rotation, colour, a missing picture).
#include <cmath>

#include "draw_state.h"
#include "game_fixture.h"
#include "numeric.h"

namespace {

using platform::headless::DrawCall;
using platform::headless::Draws;

class ProjectileTest : public GameTest {
protected:
    // A missile with no picture, its fields set as given (dir 90: flying along +x).
    static std::shared_ptr<TProjectile> Missile(float x, float y, int32_t dir = 90,
                                                int32_t speed = 0, int32_t range = 10,
                                                int32_t dmg = 5) {
        auto p = TProjectile::Create(0, 0, "gfx\\nothing", dir, speed, range, dmg);
        p->x = x;
        p->y = y;
        return p;
    }

    struct Flight {
        int updates = 0; // until the missile left the list (= draws)
        bool probeHit = false;
    };
    // Flies a missile along +x until it leaves the list. Before update `probeAt`
    // (1-based) a creature is put on the spot the missile moves to in that update,
    // so it is hit if and only if that update tests for hits.
    static Flight Fly(int32_t range, int32_t speed, int probeAt) {
        auto p = TProjectile::Create(0, 300, "gfx\\nothing", 90, speed, range, 1);
        auto probe = Spawn(1, 1, -5000, -5000);
        Flight f;
        while (!projectiles.Empty() && f.updates < 1000) {
            if (f.updates + 1 == probeAt) {
                probe->x = p->x + static_cast<float>(speed);
                probe->y = p->y;
            }
            TProjectile::UpdateAll();
            f.updates++;
        }
        f.probeHit = probe->hp < 100;
        return f;
    }
};

TEST_F(ProjectileTest, StartsTwentyPixelsOutAlongItsHeadingOnWholePixels) {
    struct Case {
        int32_t x, y, dir;
        float sx, sy;
    } cases[] = {
        {400, 300, 45, 414, 314},  {400, 300, 0, 400, 320},   {400, 300, 90, 420, 300},
        {400, 300, 180, 400, 280}, {400, 300, -63, 382, 309}, {0, 0, 225, -14, -14}, // toward zero
    };
    for (const Case& c : cases) {
        auto p = TProjectile::Create(c.x, c.y, "gfx\\nothing", c.dir, 3, 200, 50);
        EXPECT_EQ(p->x, c.sx) << c.dir;
        EXPECT_EQ(p->y, c.sy) << c.dir;
        EXPECT_EQ(p->dir, c.dir);
        EXPECT_EQ(p->speed, 3);
        EXPECT_EQ(p->range, 200);
        EXPECT_EQ(p->dmg, 50);
        EXPECT_EQ(projectiles.Last(), p); // appended
    }
}

TEST_F(ProjectileTest, HitBoxIsTenAcrossAndFifteenUpOrDownBothStrict) {
    struct Case {
        float dx, dy;
        bool hit;
    } cases[] = {
        {0, 0, true},    {9.9f, 14.9f, true}, {-9.9f, -14.9f, true},
        {10, 0, false},  {-10, 0, false},     {0, 15, false},
        {0, -15, false}, {9.9f, 15, false},   {10, 14.9f, false},
    };
    for (const Case& c : cases) {
        ResetWorld();
        auto p = Missile(200, 200);
        auto target = Spawn(1, 1, 0, 0);
        target->x = 200 + c.dx;
        target->y = 200 + c.dy;
        TProjectile::UpdateAll();
        EXPECT_EQ(target->hp, c.hit ? 95 : 100) << c.dx << ", " << c.dy;
        EXPECT_EQ(projectiles.Empty(), c.hit) << c.dx << ", " << c.dy;
    }
}

TEST_F(ProjectileTest, OnlyTheFirstCreatureInTheBoxIsHitWhateverItsHitPoints) {
    // A creature at or below 0 that has not had its update yet still stops missiles.
    for (float firstHp : {100.0f, 0.0f, -3.0f}) {
        ResetWorld();
        Missile(200, 200);
        auto first = Spawn(1, 1, 205, 200);
        auto second = Spawn(1, 0, 200, 200);
        first->hp = firstHp;
        TProjectile::UpdateAll();
        EXPECT_EQ(first->hp, firstHp - 5);
        EXPECT_EQ(second->hp, 100);
        EXPECT_TRUE(projectiles.Empty());
        EXPECT_EQ(creatures.Count(), 2u); // death is the creature's own update's business
    }
}

TEST_F(ProjectileTest, TwoMissilesReachingOneCreatureInOneFrameBothHit) {
    Missile(200, 200);
    Missile(195, 205);
    auto target = Spawn(1, 1, 200, 200);
    TProjectile::UpdateAll();
    EXPECT_EQ(target->hp, 90);
    EXPECT_TRUE(projectiles.Empty());
}

TEST_F(ProjectileTest, RangeGivesTheNumberOfDrawsAndHitTests) {
    // R >= 0, v > 0: drawn R / v + 1 times, hit-tested R / v times; a negative
    // range is drawn once and never tested.
    struct Case {
        int32_t range, speed;
        int draws;
    } cases[] = {{200, 3, 67}, {3, 3, 2}, {0, 3, 1}, {-1, 3, 1}, {-5, 0, 1}, {INT32_MIN, 3, 1}};
    for (const Case& c : cases) {
        ResetWorld();
        Flight free = Fly(c.range, c.speed, 0);
        EXPECT_EQ(free.updates, c.draws) << c.range << "/" << c.speed;
        ResetWorld();
        EXPECT_FALSE(Fly(c.range, c.speed, c.draws).probeHit) << "tested in its last update";
        if (c.draws >= 2) {
            ResetWorld();
            EXPECT_TRUE(Fly(c.range, c.speed, c.draws - 1).probeHit) << "update " << c.draws - 1;
        }
    }
}

TEST_F(ProjectileTest, SpeedZeroNeverRunsOutOfRange) {
    auto p = Missile(200, 200, 90, 0, 5);
    for (int i = 0; i < 1000; i++) TProjectile::UpdateAll();
    ASSERT_EQ(projectiles.Count(), 1u);
    EXPECT_EQ(p->range, 5);
    EXPECT_EQ(p->x, 200);
    auto target = Spawn(1, 1, 200, 200);
    TProjectile::UpdateAll();
    EXPECT_EQ(target->hp, 95);
    EXPECT_TRUE(projectiles.Empty());
}

TEST_F(ProjectileTest, EachDrawIsTurnedToItsHeadingAndTheRotationEndsAtZero) {
    const int32_t dirs[] = {0, 90, 45, -63, 180};
    for (int32_t dir : dirs) Missile(300, 300, dir);
    platform::SetColor(10, 20, 30); // the pass sets no colour of its own
    TProjectile::UpdateAll();
    ASSERT_EQ(Draws().size(), std::size(dirs));
    for (size_t i = 0; i < std::size(dirs); i++) {
        EXPECT_EQ(Draws()[i].rotation, static_cast<float>(90 - dirs[i]));
        EXPECT_EQ(Draws()[i].r, 10);
        EXPECT_EQ(Draws()[i].b, 30);
    }
    EXPECT_EQ(platform::CurrentDrawState().rotation, 0);

    projectiles.Clear();
    platform::SetRotation(30);
    TProjectile::UpdateAll();
    EXPECT_EQ(platform::CurrentDrawState().rotation, 0);
}

TEST_F(ProjectileTest, DrawsFrameZeroCentredOnItsSpotOrAPlaceholderThere) {
    FakeGfx gfx;
    gfx.Add("iceball.png", 16, 8);
    TProjectile::Create(400, 300, "gfx\\iceball", 45, 3, 200, 50);
    TProjectile::Create(400, 300, "gfx\\nothing", 45, 3, 200, 50);
    TProjectile::UpdateAll();
    ASSERT_EQ(Draws().size(), 2u);

    const DrawCall& image = Draws()[0];
    EXPECT_EQ(image.kind, DrawCall::kImage);
    EXPECT_NE(image.file.find("iceball.png"), std::string::npos);
    EXPECT_EQ(image.frame, 0);
    EXPECT_EQ(image.x, 414);
    EXPECT_EQ(image.y, 314);
    EXPECT_EQ(image.handleX, 8);
    EXPECT_EQ(image.handleY, 4);

    // The placeholder box, turned about its corner, has its middle on the spot.
    const DrawCall& box = Draws()[1];
    ASSERT_EQ(box.kind, DrawCall::kRect);
    EXPECT_EQ(box.rotation, 45);
    const double c = std::cos(45 * kPi / 180), s = std::sin(45 * kPi / 180);
    EXPECT_NEAR(box.x + box.w / 2 * c - box.h / 2 * s, 414, 1e-3);
    EXPECT_NEAR(box.y + box.w / 2 * s + box.h / 2 * c, 314, 1e-3);
}

// Through whole frames: a spell's missile leaves the wizard, is drawn in the
// white that the creature pass leaves (though the wizard is tinted), and hits
// his own skeleton standing in its way.
TEST_F(ProjectileTest, BoltFromTheWizardIsDrawnWhiteAndHitsTheSkeletonInItsWay) {
    FakeGfx gfx;
    gfx.Add("iceball.png", 16, 8);
    auto wizard = Spawn(0, 0, 400, 300);
    auto skeleton = Spawn(1, 0, 460, 300);
    wizard->mana = 139;
    platform::headless::MouseMoveEvent(700, 300);
    platform::headless::ButtonDownEvent(platform::kMouseRight);
    platform::headless::PressKey('1');
    PlayFrame();
    ASSERT_EQ(projectiles.Count(), 1u);
    int bolts = 0;
    for (const DrawCall& d : platform::headless::PresentedDraws()) {
        if (d.file.find("iceball.png") == std::string::npos) continue;
        bolts++;
        EXPECT_EQ(d.x, 420);
        EXPECT_EQ(d.rotation, 0);
        EXPECT_EQ(d.r, 255);
        EXPECT_EQ(d.g, 255);
        EXPECT_EQ(d.b, 255);
    }
    EXPECT_EQ(bolts, 1);

    // From 423 it reaches 453, inside the skeleton's box, in the eleventh frame.
    PlayFrame(9);
    EXPECT_EQ(skeleton->hp, 100);
    PlayFrame();
    EXPECT_EQ(skeleton->hp, 50);
    EXPECT_TRUE(projectiles.Empty());
    EXPECT_EQ(wizard->hp, 100);
}

} // namespace
