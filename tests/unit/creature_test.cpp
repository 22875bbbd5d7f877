// Creatures: the nearest-foe search, pursuit and melee, death and its stain,
// the hit-point ceiling, the wizard's walking and bounds, and drawing.
#include <cmath>
#include <vector>

#include "game_fixture.h"

namespace {

using platform::headless::DrawCall;
using platform::headless::Draws;

// Used to work out the expected steps in double precision, from degrees to radians.
constexpr double kPi = 3.14159265358979323846;

class CreatureTest : public GameTest {
protected:
    // The creature that is team `team` and sits at (x, y), made without a picture.
    static std::shared_ptr<TCreature> Place(uint8_t npc, uint8_t team, float x, float y,
                                            float dmg = 0) {
        // The position is written straight into the fields afterwards, so fractions such as 214.9
        // arrive unchanged.
        auto c = Spawn(npc, team, 0, 0, 100, dmg);
        c->x = x;
        c->y = y;
        return c;
    }

    static std::vector<DrawCall> OfKind(DrawCall::Kind kind) {
        std::vector<DrawCall> out;
        for (const DrawCall& d : Draws())
            if (d.kind == kind) out.push_back(d);
        return out;
    }
    // Widths of the health bars drawn so far, in drawing order.
    static std::vector<float> BarWidths() {
        std::vector<float> out;
        for (const DrawCall& d : OfKind(DrawCall::kRect))
            if (d.h == 3) out.push_back(d.w);
        return out;
    }
};

// The search passes over one team, cuts each distance to a whole number and takes only those below
// 1000. A later creature has to be nearer by that whole number to replace an earlier one: 5.9 and
// 5.2 both count as 5, so the first in the list stays.
TEST_F(CreatureTest, FindNearest) {
    struct Body {
        uint8_t team;
        float x, y;
        float hp = 100;
    };
    struct Case {
        const char* name;
        std::vector<Body> bodies;
        int32_t skipTeam, qx, qy;
        int expected; // index into bodies, -1 for none
    };
    const Case cases[] = {
        {"empty list", {}, 0, 0, 0, -1},
        {"all on skipTeam", {{1, 10, 0}, {1, 20, 0}}, 1, 0, 0, -1},
        {"999.9 away counts as 999", {{1, 600, 799.9f}}, 0, 0, 0, 0},
        // In single precision this distance would come out as 1000.0.
        {"999.9999993 away counts as 999", {{1, 599, 800.749023f}}, 0, 0, 0, 0},
        {"exactly 1000 away is never found", {{1, 600, 800}}, 0, 0, 0, -1},
        {"1000 away the other way round", {{1, -400, -700}}, 0, 200, 100, -1},
        {"5.9 and 5.2 tie at 5: the earlier wins", {{1, 5.9f, 0}, {1, 5.2f, 0}}, 0, 0, 0, 0},
        {"5.2 and 5.9 tie at 5: the earlier wins", {{1, 5.2f, 0}, {1, 5.9f, 0}}, 0, 0, 0, 0},
        {"6.1 then 5.9: the nearer wins", {{1, 6.1f, 0}, {1, 5.9f, 0}}, 0, 0, 0, 1},
        {"a nearer creature of skipTeam is passed over", {{0, 1, 0}, {1, 50, 0}}, 0, 0, 0, 1},
        {"hit points are not looked at", {{1, 3, 0, -5}}, 0, 0, 0, 0},
        {"a searcher passing its own team never finds itself",
         {{0, 100, 100}, {1, 130, 100}},
         0,
         100,
         100,
         1},
        {"skipTeam 1 finds the team-0 searcher itself",
         {{0, 100, 100}, {1, 130, 100}},
         1,
         100,
         100,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        std::vector<std::shared_ptr<TCreature>> made;
        for (const Body& b : c.bodies) {
            made.push_back(Place(1, b.team, b.x, b.y));
            // Set after spawning, since Place gives every creature 100 hit points.
            made.back()->hp = b.hp;
        }
        auto found = TCreature::FindNearest(c.skipTeam, c.qx, c.qy);
        EXPECT_EQ(found, c.expected < 0 ? nullptr : made[static_cast<size_t>(c.expected)]);
        EXPECT_EQ(creatures.Count(), c.bodies.size());
    }
}

// A monster moves one unit along its heading, adding the sine to x and the cosine to y, so 0
// degrees points down the screen and 90 to the right. The heading is cut towards zero to whole
// degrees: an offset of (-20, 10) is -63.43 and becomes -63. Under 15 away it strikes and stays
// where it is.
TEST_F(CreatureTest, PursuitStepsAlongTheWholeDegreeHeadingOrStrikes) {
    auto step = [](float from, double degrees, double (*f)(double)) {
        return static_cast<float>(from + f(degrees * kPi / 180.0));
    };
    struct Case {
        const char* name;
        float mx, my; // the monster
        float tx, ty; // its target
        float x, y;   // the monster afterwards
        bool strikes;
    };
    const Case cases[] = {
        // (-1, 0.5) scaled up so that the target is out of reach: atan2 gives -63.43.
        {"heading -63, not -64", 200, 200, 180, 210, step(200, -63, std::sin),
         step(200, -63, std::cos), false},
        {"heading -116, not -117", 200, 200, 180, 190, step(200, -116, std::sin),
         step(200, -116, std::cos), false},
        {"exactly 15 away steps", 200, 200, 215, 200, 201, step(200, 90, std::cos), false},
        {"14.9 away strikes", 200, 200, 214.9f, 200, 200, 200, true},
        // In single precision this distance would come out as 15.0.
        {"14.999999997 away strikes", 200, 200, 205, 214.142136f, 200, 200, true},
        {"on the same spot strikes", 200, 200, 200, 200, 200, 200, true},
        {"straight up", 200, 200, 200, 180, step(200, 180, std::sin), 199, false},
        {"no bounds for monsters", 20, 20, 20, 60, 20, 21, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        auto monster = Place(1, 1, c.mx, c.my, 0.5f);
        // The wizard has to come after the monster in the list. His own update pulls him inside
        // his bounds, so in the last case he would go from (20, 60) to (50, 100) first, and the
        // monster would no longer head straight down.
        auto target = Place(0, 0, c.tx, c.ty); // the wizard, standing still
        TCreature::UpdateAll();
        EXPECT_FLOAT_EQ(monster->x, c.x);
        EXPECT_FLOAT_EQ(monster->y, c.y);
        EXPECT_EQ(monster->x, c.x);
        EXPECT_EQ(monster->y, c.y);
        // A strike takes the monster's dmg of 0.5 from the 100 hit points; a step takes nothing.
        EXPECT_EQ(target->hp, c.strikes ? 99.5f : 100.0f);
        // Walking neither turns nor animates a monster; both fields keep their starting values.
        EXPECT_EQ(monster->dir, 0);
        EXPECT_EQ(monster->anim, 0.0f);
    }
}

TEST_F(CreatureTest, EveryAttackerInReachTakesItsOwnDamage) {
    auto wizard = Place(0, 0, 300, 300);
    Place(1, 1, 305, 300, 0.12f);
    Place(1, 1, 300, 305, 0.18f);
    Place(1, 1, 295, 300, 0.25f);
    TCreature::UpdateAll();
    // Subtracted one at a time in list order and in single precision, as the attackers do it.
    // Taking the sum off in one go could round differently and break the exact comparison.
    float expected = 100;
    expected -= 0.12f;
    expected -= 0.18f;
    expected -= 0.25f;
    EXPECT_EQ(wizard->hp, expected);
}

TEST_F(CreatureTest, WithoutTargetAMonsterStandsStill) {
    auto monster = Place(1, 1, 200, 200, 1);
    Place(1, 1, 300, 300);  // same team: not a target
    // Only one pass is run: the wizard's own turn brings him back to x 750, where a second pass
    // would find him 550 away and in sight.
    Place(0, 0, 1300, 200); // 1100 away: out of sight
    TCreature::UpdateAll();
    EXPECT_EQ(monster->x, 200);
    EXPECT_EQ(monster->y, 200);
}

// A creature's turn draws it first and only then looks at its hit points. One struck before its
// turn dies in the same pass, and one struck after it lives on until the next.
TEST_F(CreatureTest, DeathComesInThePassOrTheNextByListOrder) {
    for (bool attackerFirst : {true, false}) {
        SCOPED_TRACE(attackerFirst ? "attacker first" : "victim first");
        ResetWorld();
        // Clears the drawing record, so the bar widths of the first round are not counted in the
        // second.
        platform::headless::Reset();
        std::shared_ptr<TCreature> victim, attacker;
        // 5 away and so within reach, with a dmg of 105 that takes the victim from 100 to -5.
        if (attackerFirst) attacker = Place(1, 0, 105, 100, 105);
        victim = Place(1, 1, 100, 100); // 100 hit points, dmg 0
        if (!attackerFirst) attacker = Place(1, 0, 105, 100, 105);

        TCreature::UpdateAll();
        if (attackerFirst) {
            // Struck before its turn: drawn at -5 of 100, then dead in the same pass.
            EXPECT_EQ(BarWidths(), (std::vector<float>{28, -1.4f}));
            EXPECT_EQ(creatures.Count(), 1u);
            EXPECT_EQ(bloodStains.Count(), 1u);
        } else {
            EXPECT_EQ(BarWidths(), (std::vector<float>{28, 28}));
            EXPECT_EQ(creatures.Count(), 2u);
            EXPECT_EQ(victim->hp, -5);
            TCreature::UpdateAll(); // drawn once more, then removed
            // The record holds both passes. A full bar is 28 wide, and -5 of 100 gives 28 times
            // -0.05, which is -1.4.
            EXPECT_EQ(BarWidths(), (std::vector<float>{28, 28, -1.4f, 28}));
            EXPECT_EQ(creatures.Count(), 1u);
        }
        EXPECT_EQ(creatures.First(), attacker);
    }
}

// Zero, negative zero and less are death; any amount above zero, even 1e-30, is life, so nothing
// is rounded before the test.
TEST_F(CreatureTest, DeathAtHitPointsNotAboveZero) {
    struct Case {
        float hp;
        bool dies;
    };
    for (const Case& c : {Case{0, true}, Case{-0.0f, true}, Case{-5, true}, Case{1e-30f, false},
                          Case{0.01f, false}}) {
        SCOPED_TRACE(c.hp);
        ResetWorld();
        auto lone = Place(1, 1, 200, 200);
        lone->hp = c.hp;
        TCreature::UpdateAll();
        EXPECT_EQ(creatures.Count(), c.dies ? 0u : 1u);
    }
}

// With 140 of 100 hit points the bar is first drawn at 28 times 1.4, or 39.2. The cut to 100 comes
// later in the same update and shows in the next drawing.
TEST_F(CreatureTest, TheCeilingAppliesInTheUpdateAfterTheDrawing) {
    auto lone = Place(1, 1, 200, 200);
    lone->hp = 140;
    TCreature::UpdateAll();
    EXPECT_EQ(lone->hp, 100);
    TCreature::UpdateAll();
    EXPECT_EQ(BarWidths(), (std::vector<float>{39.2f, 28}));
}

// The stain's whole-number position is cut towards zero, so -3.7 becomes -3 and not -4. With
// bleeds at 0 no stain is made, and the expected position of that case is not looked at.
TEST_F(CreatureTest, DeathLeavesAStainAtTheTruncatedPositionIfItBleeds) {
    struct Case {
        float x, y;
        uint8_t bleeds;
        int sx, sy;
    };
    for (const Case& c : {Case{100.7f, 50.2f, 1, 100, 50}, Case{-3.7f, 2.5f, 1, -3, 2},
                          Case{100.7f, 50.2f, 0, 0, 0}}) {
        SCOPED_TRACE(c.x);
        ResetWorld();
        // Set by hand, as no match has been started here; otherwise the check that it stays true
        // would say nothing.
        running = true;
        auto dying = Spawn(1, 1, 0, 0, 100, 0, c.bleeds);
        dying->x = c.x;
        dying->y = c.y;
        dying->hp = 0;
        dying->gfx = FakeImage("gfx/Zombie.png", 24, 32, 12);
        TCreature::UpdateAll();
        EXPECT_TRUE(creatures.Empty());
        // The picture is let go at death even though the test still holds the creature itself.
        EXPECT_EQ(dying->gfx, nullptr);
        EXPECT_TRUE(running); // only the wizard's death ends the match
        ASSERT_EQ(bloodStains.Count(), c.bleeds ? 1u : 0u);
        if (c.bleeds) {
            EXPECT_EQ(bloodStains.First()->x, c.sx);
            EXPECT_EQ(bloodStains.First()->y, c.sy);
        }
    }
}

// The wizard is first in the list and dies in his own turn, so the other two act in a world
// without him.
TEST_F(CreatureTest, TheWizardsDeathEndsTheMatchButNotThePass) {
    running = true;
    auto wizard = Place(0, 0, 400, 300);
    wizard->hp = 0;
    auto monster = Place(1, 1, 300, 300, 1);
    // As far from the monster as the wizard is, 100 units. Being later in the list the skeleton
    // would lose that tie, so the monster goes for it only if the wizard has already been removed.
    auto skeleton = Place(1, 0, 300, 400);
    TCreature::UpdateAll();
    EXPECT_FALSE(running);
    EXPECT_EQ(player, wizard); // still referred to until the next match
    EXPECT_EQ(creatures.Count(), 2u);
    EXPECT_EQ(creatures.First(), monster);
    EXPECT_EQ(monster->y, 301); // went for the skeleton, the wizard being gone
    // The skeleton moves last and sees the monster at y 301, straight above it, so it steps up
    // from 400 to 399.
    EXPECT_EQ(skeleton->y, 399);
    EXPECT_EQ(BarWidths().size(), 3u); // all three were drawn
    EXPECT_EQ(bloodStains.Count(), 1u);
}

// Uses uneven numbers so that each offset shows: the name sits 30 above the position, the bar's
// background 15 to the left and 17 above, and the fill one unit inside that. The fill's width is
// 28 times 50 of 80, which is 17.5.
TEST_F(CreatureTest, DrawLayout) {
    auto c = TCreature::Create(0, 0, 0, 0, 80, "gfx\\missing", "Player", 0, 1);
    c->x = 400.5f;
    c->y = 300.25f;
    c->hp = 50;
    c->mana = 100;
    c->gfx = FakeImage("gfx/player.png", 24, 32, 12);
    // An odd colour beforehand shows that Draw sets its own for each part.
    platform::SetColor(1, 2, 3);
    c->Draw();
    platform::DrawText("after", 0, 0);
    const auto& d = Draws();
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[0].kind, DrawCall::kImage);
    EXPECT_EQ(d[0].image, c->gfx->data.get());
    EXPECT_EQ(d[0].x, 400.5f);
    EXPECT_EQ(d[0].y, 300.25f);
    EXPECT_EQ((std::vector<int>{d[0].r, d[0].g, d[0].b}), (std::vector<int>{155, 155, 255}));

    EXPECT_EQ(d[1].kind, DrawCall::kText);
    EXPECT_EQ(d[1].text, "Player");
    // The name is centred: 24 to the left for the six letters of "Player", and 16 for the four of
    // "Test" in the test without a picture.
    EXPECT_EQ(d[1].x, 400.5f - 24);
    EXPECT_EQ(d[1].y, 300.25f - 30);
    EXPECT_EQ((std::vector<int>{d[1].r, d[1].g, d[1].b}), (std::vector<int>{200, 0, 0}));

    EXPECT_EQ(d[2].kind, DrawCall::kRect);
    EXPECT_EQ((std::vector<float>{d[2].x, d[2].y, d[2].w, d[2].h}),
              (std::vector<float>{385.5f, 283.25f, 30, 5}));
    EXPECT_EQ((std::vector<int>{d[2].r, d[2].g, d[2].b}), (std::vector<int>{64, 64, 64}));

    EXPECT_EQ(d[3].kind, DrawCall::kRect);
    EXPECT_EQ((std::vector<float>{d[3].x, d[3].y, d[3].w, d[3].h}),
              (std::vector<float>{386.5f, 284.25f, 17.5f, 3}));
    EXPECT_EQ((std::vector<int>{d[3].r, d[3].g, d[3].b}), (std::vector<int>{200, 0, 0}));

    // The probe text records the colour that Draw leaves behind, which is white.
    EXPECT_EQ((std::vector<int>{d[4].r, d[4].g, d[4].b}), (std::vector<int>{255, 255, 255}));
    for (const DrawCall& call : d) {
        EXPECT_EQ(call.scaleX, 1);
        EXPECT_EQ(call.rotation, 0);
    }
}

// Red and green are 255 minus the mana, cut to a whole number after the subtraction and kept
// within 0 and 255: 0.3 mana leaves 254.7, which becomes 254. The cell is three times dir plus the
// whole part of anim, so dir 1 with 2.99 gives 3 + 2 = 5.
TEST_F(CreatureTest, DrawTintsByManaAndPicksTheCell) {
    struct Case {
        float mana;
        int32_t dir;
        float anim;
        int rg, frame;
    };
    const Case cases[] = {
        {0, 0, 0, 255, 0},      {0.7f, 1, 2.99f, 254, 5}, {0.3f, 1, 2.5f, 254, 5},
        {100, 2, 1.5f, 155, 7}, {255, 3, 0.2f, 0, 9},     {255.5f, 3, 2.999f, 0, 11},
        {300, 1, 1, 0, 4},      {-10, 2, 0.99f, 255, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mana);
        platform::headless::Reset();
        ResetWorld();
        auto wizard = Place(0, 0, 400, 300);
        // Twelve cells: three phases for each of the four directions.
        wizard->gfx = FakeImage("gfx/player.png", 24, 32, 12);
        wizard->mana = c.mana;
        wizard->dir = c.dir;
        wizard->anim = c.anim;
        wizard->Draw();
        const DrawCall& picture = Draws().at(0);
        EXPECT_EQ(picture.r, c.rg);
        EXPECT_EQ(picture.g, c.rg);
        EXPECT_EQ(picture.b, 255);
        EXPECT_EQ(picture.frame, c.frame);
    }
}

// The other tests here move, strike and kill creatures without pictures too.
TEST_F(CreatureTest, WithoutAPictureABoxStandsInAndTheRestIsDrawn) {
    auto c = Place(1, 1, 200, 100);
    ASSERT_EQ(c->gfx, nullptr);
    c->Draw();
    const auto& d = Draws();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].kind, DrawCall::kRect);
    // The box has the size of the usual picture, 24 by 32, and is centred on the position: 200 -
    // 12 and 100 - 16.
    EXPECT_EQ((std::vector<float>{d[0].x, d[0].y, d[0].w, d[0].h}),
              (std::vector<float>{188, 84, 24, 32}));
    EXPECT_EQ(d[1].text, "Test");
    EXPECT_EQ(d[1].x, 184);
    EXPECT_EQ(d[2].w, 30);
    EXPECT_EQ(d[3].w, 28);
}

// Each held key moves the wizard and adds 0.2 to the walking phase, even when two keys cancel out.
// The keys are taken in the order D, A, W, S and the last one held sets the direction: 0 is up, 1
// right, 2 down and 3 left. Two axes at once each get the full step. The phase stays below 3, so
// eight frames at 0.4 make 3.2 and wrap to 0.2. The bounds, 50 to 750 and 100 to 550, apply even
// when he stands still.
TEST_F(CreatureTest, WizardWalking) {
    constexpr int D = 68, A = 65, W = 87, S = 83;
    struct Case {
        const char* name;
        float x0, y0;
        std::vector<int> keys;
        bool channelling;
        int frames;
        float x, y;
        int32_t dir;
        float anim;
    };
    const Case cases[] = {
        {"no key", 400, 300, {}, false, 1, 400, 300, 0, 0},
        {"D", 400, 300, {D}, false, 1, 401, 300, 1, 0.2f},
        {"A", 400, 300, {A}, false, 1, 399, 300, 3, 0.2f},
        {"W", 400, 300, {W}, false, 1, 400, 299, 0, 0.2f},
        {"S", 400, 300, {S}, false, 1, 400, 301, 2, 0.2f},
        {"D and A: no sideways move, faces left", 400, 300, {D, A}, false, 1, 400, 300, 3, 0.4f},
        {"W and D: both axes, faces up", 400, 300, {W, D}, false, 1, 401, 299, 0, 0.4f},
        {"all four", 400, 300, {D, A, W, S}, false, 1, 400, 300, 2, 0.8f},
        {"D and A for 8 frames wraps the phase", 400, 300, {D, A}, false, 8, 400, 300, 3, 0.2f},
        {"channelling walks 0.4", 400, 300, {D}, true, 1, 400.4f, 300, 1, 0.2f},
        {"left bound", 50.5f, 300, {A}, false, 1, 50, 300, 3, 0.2f},
        {"right bound", 749.5f, 300, {D}, false, 1, 750, 300, 1, 0.2f},
        {"top bound", 400, 100.5f, {W}, false, 1, 400, 100, 0, 0.2f},
        {"bottom bound", 400, 549.5f, {S}, false, 1, 400, 550, 2, 0.2f},
        {"outside, standing still", 10, 600, {}, false, 1, 50, 550, 0, 0},
        {"outside the other corner", 900, -20, {}, false, 1, 750, 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keys and buttons held in one case must not carry over into the next.
        platform::headless::Reset();
        ResetWorld();
        auto wizard = Place(0, 0, c.x0, c.y0);
        for (int key : c.keys) platform::headless::KeyDownEvent(key);
        if (c.channelling) platform::headless::ButtonDownEvent(platform::kMouseRight);
        for (int i = 0; i < c.frames; i++) {
            TCreature::UpdateAll();
            // Checked after every frame, because a phase of 3 would pick a cell belonging to the
            // next direction.
            EXPECT_GE(wizard->anim, 0);
            EXPECT_LT(wizard->anim, 3);
        }
        EXPECT_FLOAT_EQ(wizard->x, c.x);
        EXPECT_FLOAT_EQ(wizard->y, c.y);
        EXPECT_EQ(wizard->dir, c.dir);
        // Adding 0.2 again and again in single precision builds up small errors, so the phase is
        // compared with a tolerance.
        EXPECT_NEAR(wizard->anim, c.anim, 1e-5);
    }
}

} // namespace
