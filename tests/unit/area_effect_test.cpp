// Area effects: reach, the blow at creation, damage over time, life and the
// animation's cells, and the skeleton a summoning raises when it ends.
#include <cmath>

#include "game_fixture.h"

namespace {

using platform::headless::DrawCall;
using platform::headless::Draws;

// Most tests here call TAreaEffect::UpdateAll by hand, so one call is one update of an effect's
// life; only the summoning test goes through whole frames.
class AreaEffectTest : public GameTest {
protected:
    // Creates an effect at (300, 300) and returns it.
    static std::shared_ptr<TAreaEffect> Effect(int32_t burst, float dot, int32_t rad, int32_t life,
                                               uint8_t s = 0, const std::string& name = "explo",
                                               float step = 0.16f, int32_t frames = 10) {
        // The blow lands inside Create, so creatures meant to feel it must be spawned and placed
        // before this helper is called. Last() is the new effect because effects join at the end
        // of the list.
        TAreaEffect::Create(300, 300, name, burst, dot, rad, life, step, frames, s);
        return effects.Last();
    }
};

TEST_F(AreaEffectTest, ReachIsStrictlyCloserThanTheRadiusForBlowAndDamageOverTime) {
    struct Case {
        float dx, dy;
        int32_t rad;
        // The offset (30, -40) is exactly 50 away and so out of reach, while (-29.9, 40) is about
        // 49.94 away and in. Radius 0 misses even a creature on the centre, and so does -5, which
        // a comparison of squares would let through as 0 < 25.
        bool inReach;
    } cases[] = {
        {50, 0, 50, false}, {49.99f, 0, 50, true}, {30, -40, 50, false}, {-29.9f, 40, 50, true},
        {0, 0, 0, false},   {0, 0, 1, true},       {0, 0, -5, false},
    };
    for (const Case& c : cases) {
        ResetWorld();
        auto creature = Spawn(1, 1, 0, 0);
        creature->x = 300 + c.dx;
        creature->y = 300 + c.dy;
        Effect(7, 2, c.rad, 5);
        // In reach, the blow of 7 leaves 93 of 100 at once, and the first update's 2 leaves 91.
        EXPECT_EQ(creature->hp, c.inReach ? 93 : 100) << c.dx << ", " << c.dy << " rad " << c.rad;
        TAreaEffect::UpdateAll();
        EXPECT_EQ(creature->hp, c.inReach ? 91 : 100) << c.dx << ", " << c.dy << " rad " << c.rad;
    }
}

TEST_F(AreaEffectTest, BlowComesOnceAtCreationThenOnlyDamageOverTime) {
    auto standing = Spawn(1, 1, 300, 300);
    auto walker = Spawn(1, 0, 500, 300);
    auto weak = Spawn(1, 1, 310, 300, 5);
    Effect(7, 2, 50, 10);
    // At 500 the walker was 200 away when the blow fell; at 320 it is 20 away, so it loses only
    // the three updates of 2 and ends at 94.
    walker->x = 320; // walks in after the blow
    for (int i = 0; i < 3; i++) TAreaEffect::UpdateAll();
    EXPECT_EQ(standing->hp, 100 - 7 - 3 * 2);
    EXPECT_EQ(walker->hp, 100 - 3 * 2);
    EXPECT_EQ(weak->hp, 5 - 7 - 3 * 2);
    EXPECT_EQ(creatures.Count(), 3u); // nobody dies here, not even below 0
}

TEST_F(AreaEffectTest, LifeCountsItsUpdatesAndTheEndRaisesASkeletonOnlyWhenAsked) {
    // Life L >= 1 gives L updates; 0 or less gives one.
    struct Case {
        int32_t life;
        uint8_t s;
        // INT32_MIN is included because an end test that first subtracted one from it would
        // overflow.
        int updates;
    } cases[] = {{60, 1, 60}, {1, 1, 1}, {0, 1, 1}, {-3, 1, 1}, {INT32_MIN, 1, 1}, {4, 0, 4}};
    for (const Case& c : cases) {
        ResetWorld();
        auto standing = Spawn(1, 1, 300, 300);
        Effect(0, 1, 10, c.life, c.s);
        int updates = 0;
        // The cap stops an effect that never ends from hanging the test; the longest life here is
        // 60.
        while (!effects.Empty() && updates < 1000) {
            EXPECT_EQ(creatures.Count(), 1u) << "raised before the end, life " << c.life;
            const size_t drawn = Draws().size();
            TAreaEffect::UpdateAll();
            updates++;
            EXPECT_EQ(Draws().size(), drawn + 1) << "one draw per update";
        }
        EXPECT_EQ(updates, c.updates) << c.life;
        // With 1 damage per update, lost hp counts the updates that hurt, the last one included:
        // life 60 leaves 40.
        EXPECT_EQ(standing->hp, 100 - c.updates) << c.life;
        EXPECT_EQ(creatures.Count(), c.s == 1 ? 2u : 1u) << c.life;
    }
}

TEST_F(AreaEffectTest, CellsPlayThroughOnceOverTheLife) {
    FakeGfx gfx;
    gfx.Add("explo.png", 960, 96);
    auto effect = Effect(0, 0, 0, 60);
    ASSERT_TRUE(effect->gfx);
    std::vector<int> cells;
    for (int i = 0; i < 60; i++) {
        // An odd colour is left set before each update, so the white checked below must come from
        // the effect's own drawing.
        platform::SetColor(1, 2, 3);
        TAreaEffect::UpdateAll();
        const DrawCall& d = Draws().back();
        EXPECT_EQ(d.kind, DrawCall::kImage);
        EXPECT_EQ(d.x, 300);
        EXPECT_EQ(d.handleX, 48);
        EXPECT_EQ(d.handleY, 48);
        EXPECT_EQ(d.r + d.g + d.b, 3 * 255) << "drawn in white";
        cells.push_back(d.frame);
    }
    EXPECT_TRUE(effects.Empty());
    EXPECT_EQ(cells.front(), 0);
    for (size_t i = 1; i < cells.size(); i++) {
        EXPECT_GE(cells[i], cells[i - 1]);
        EXPECT_LE(cells[i], cells[i - 1] + 1);
    }
    // The cell is drawn before the phase advances: update 56 draws at 56 * 0.16 = 8.96, cell 8,
    // and update 57 at 9.12, cell 9. The phase ends at 60 * 0.16 = 9.6, still readable because
    // this test holds the effect after the list drops it.
    for (size_t i = 0; i < cells.size(); i++) EXPECT_EQ(cells[i] == 9, i >= 57) << "update " << i;
    EXPECT_NEAR(effect->a, 9.6, 1e-4);
}

TEST_F(AreaEffectTest, PhaseWrapsToTheStartOfTheStrip) {
    auto effect = Effect(0, 0, 0, 10, 0, "explo", 0.75f, 2);
    for (int i = 0; i < 3; i++) TAreaEffect::UpdateAll();
    // The wrap keeps the remainder; a reset to the first cell would give 0 instead.
    EXPECT_FLOAT_EQ(effect->a, 0.25f); // 2.25 wrapped at 2 cells
}

// Through whole frames: the skeleton joins the creatures during the effect pass
// of the effect's last frame, so it is drawn and acts from the next frame on.
TEST_F(AreaEffectTest, SummoningRaisesOneSkeletonOnItsCentreThatActsFromTheNextFrame) {
    FakeGfx gfx;
    gfx.Add("skeletton.png", 288, 32);
    // The monster shares the skeleton's row, y 456, so the first step is purely along x, from 123
    // to 124.
    auto monster = Spawn(1, 1, 600, 456);
    TAreaEffect::Create(123, 456, "summon", 0, 0, 0, 100, 0.16f, 16, 1);
    auto effect = effects.Last();
    effect->x = 123.7f; // the skeleton's position is truncated toward zero
    effect->y = 456.9f;
    PlayFrame(99);
    EXPECT_EQ(creatures.Count(), 1u);
    PlayFrame();
    ASSERT_EQ(creatures.Count(), 2u);
    EXPECT_TRUE(effects.Empty());
    auto raised = creatures.Last();
    EXPECT_EQ(raised->npc, 1);
    EXPECT_EQ(raised->team, 0);
    EXPECT_EQ(raised->x, 123);
    EXPECT_EQ(raised->y, 456);
    EXPECT_EQ(raised->hp, 130);
    EXPECT_EQ(raised->maxHp, 130);
    EXPECT_EQ(raised->name, "Skeletton");
    EXPECT_EQ(raised->dmg, 0.15f);
    EXPECT_EQ(raised->bleeds, 0);
    ASSERT_TRUE(raised->gfx); // "GFX\skeletton" finds gfx/skeletton.png
    // The width is that of one cell, not of the 288 pixel sheet.
    EXPECT_EQ(platform::ImageWidth(raised->gfx), 24);
    for (const DrawCall& d : platform::headless::PresentedDraws()) EXPECT_NE(d.text, "Skeletton");

    PlayFrame();
    int names = 0;
    for (const DrawCall& d : platform::headless::PresentedDraws()) {
        if (d.text == "Skeletton") names++;
    }
    EXPECT_EQ(names, 1);
    EXPECT_EQ(raised->x, 124); // a step toward the monster
}

TEST_F(AreaEffectTest, EffectEmptiedByTheTitleScreenRaisesNoSkeleton) {
    Effect(0, 0, 0, 2, 1, "summon", 0.16f, 16);
    platform::headless::PressKey(platform::kKeySpace);
    TGame::TitleScreen();
    // Five updates outlast the life of 2, so an effect still listed would have raised its skeleton
    // by now.
    for (int i = 0; i < 5; i++) TAreaEffect::UpdateAll();
    EXPECT_TRUE(creatures.Empty());
}

TEST_F(AreaEffectTest, InitAppendsTheEffectAtTheEndOfTheList) {
    auto first = Effect(0, 0, 0, 5);
    auto second = std::make_shared<TAreaEffect>();
    auto target = Spawn(1, 1, 300, 300);
    // Init by itself both lists the effect and deals the blow, and a positive amount takes hp away
    // even under the name "heal": 100 becomes 95.
    second->Init(300, 300, "heal", 5, 0, 10, 5, 0.16f, 10, 0);
    EXPECT_EQ(effects.Count(), 2u);
    EXPECT_EQ(effects.First(), first);
    EXPECT_EQ(effects.Last(), second);
    EXPECT_EQ(target->hp, 95);
}

} // namespace
