// The wizard's channelling and spellbook: mana, what the keys cost and when,
// and what each spell hands to the projectiles and area effects it makes.
#include <vector>

#include "game_fixture.h"

namespace {

namespace hl = platform::headless;

class SpellbookTest : public GameTest {
protected:
    // Clears the platform as well as the world, since a button or key held in one case would
    // otherwise carry into the next.
    static void Fresh() {
        hl::Reset();
        ResetWorld();
    }
    static void Channelling(bool on) {
        if (on)
            hl::ButtonDownEvent(platform::kMouseRight);
        else
            hl::ButtonUpEvent(platform::kMouseRight);
    }
};

// ---- Channelling and TrySpend, over whole frames --------------------------

TEST_F(SpellbookTest, ChannellingFramesGatherAndSpendMana) {
    // Steps run one after another on the same wizard. A channelling frame adds 1 mana before the
    // spells are tried, and the cap of 255 comes after them; a frame with the button up takes 0.1.
    // So a blast from 255 leaves 255 + 1 - 250 = 6, and 45 with one idle frame and then a bolt
    // leaves 45 - 0.1 + 1 - 40 = 5.9.
    struct Step {
        int frames;
        bool button;
        std::vector<int> hits; // pressed once before the first of these frames
        std::vector<int> held; // held through these frames
    };
    struct Case {
        const char* name;
        float mana;
        std::vector<Step> steps;
        float manaAfter;
        size_t missiles, effects;
    } cases[] = {
        {"39 and a hit on 1 cast the bolt", 39, {{1, true, {'1'}, {}}}, 0, 1, 0},
        {"a hit on 1 without mana is used up",
         30,
         {{1, true, {'1'}, {}}, {20, true, {}, {}}},
         51,
         0,
         0},
        {"a hit made with the button up waits for channelling",
         45,
         {{1, false, {'1'}, {}}, {1, true, {}, {}}},
         5.9f,
         1,
         0},
        {"2 held sends a missile a frame, net -2", 100, {{10, true, {}, {'2'}}}, 80, 10, 0},
        {"2 held without mana sends one every third frame", 0, {{9, true, {}, {'2'}}}, 0, 3, 0},
        {"the cap comes after the spells: a blast leaves 6", 255, {{1, true, {'3'}, {}}}, 6, 0, 1},
        {"channelling alone stops at the cap", 250, {{10, true, {}, {}}}, 255, 0, 0},
        {"3 and 6 from 255: blast, then 6 is too dear", 255, {{1, true, {'3', '6'}, {}}}, 6, 0, 1},
        {"raising with no stain costs 150", 255, {{1, true, {'6'}, {}}}, 106, 0, 0},
        {"a blood explosion with no stain costs 130", 200, {{1, true, {'4'}, {}}}, 71, 0, 0},
        {"600 frames without channelling", 0, {{600, false, {}, {}}}, -60, 0, 0},
        {"... take about 60 channelling frames to undo",
         0,
         {{600, false, {}, {}}, {60, true, {}, {}}},
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        auto wizard = Spawn(0, 0, 400, 300);
        wizard->mana = c.mana;
        hl::MouseMoveEvent(700, 300); // missiles fly off to the right
        for (const Step& s : c.steps) {
            Channelling(s.button);
            for (int key : s.hits) hl::PressKey(key);
            for (int key : s.held) hl::KeyDownEvent(key);
            PlayFrame(s.frames);
            for (int key : s.held) hl::KeyUpEvent(key);
        }
        // Steps of 0.1 do not add up exactly in floating point, and one case takes 600 of them,
        // hence the tolerance.
        EXPECT_NEAR(wizard->mana, c.manaAfter, 0.01);
        // Counts missiles still in flight: ten frames at 3 pixels each stay well inside the
        // stream's range of 100, so none has run out yet.
        EXPECT_EQ(projectiles.Count(), c.missiles);
        EXPECT_EQ(effects.Count(), c.effects);
        // A spell that was too dear has used up its hit too. 2 is left out because the stream goes
        // by the key being held.
        for (int key : {'1', '3', '4', '5', '6'}) // the spells cast on a hit use their hits up
            EXPECT_EQ(platform::KeyHit(key), 0) << "key " << static_cast<char>(key);
    }
}

TEST_F(SpellbookTest, ChannellingSlowsTheWalk) {
    struct Case {
        bool button;
        int key;
        // One frame's step is 1 pixel, or 0.4 while channelling; y grows downward.
        float x, y;
    } cases[] = {{true, 'D', 400.4f, 300},
                 {false, 'D', 401, 300},
                 {true, 'W', 400, 299.6f},
                 {false, 'S', 400, 301}};
    for (const Case& c : cases) {
        Fresh();
        auto wizard = Spawn(0, 0, 400, 300);
        Channelling(c.button);
        hl::KeyDownEvent(c.key);
        PlayFrame();
        EXPECT_EQ(wizard->x, c.x) << static_cast<char>(c.key) << " button " << c.button;
        EXPECT_EQ(wizard->y, c.y) << static_cast<char>(c.key) << " button " << c.button;
    }
}

// ---- What each spell passes on --------------------------------------------

TEST_F(SpellbookTest, IceBoltHeadsForThePointerFromTheTruncatedPosition) {
    // Degrees count from straight down: 90 is right, 180 up, negative left. The bolt starts 20
    // pixels along its heading from the truncated position, but the angle is taken from the exact
    // one: in the last row (-100.9, 50.05) gives -63.6 and so -63, where whole coordinates would
    // give -62.98 and so -62. The start is then 400 - 17.8 and 300 + 9.1, truncated to (382, 309).
    struct Case {
        float wx, wy;
        int mx, my;
        int32_t dir;
        float sx, sy;
    } cases[] = {
        {400, 300, 400, 300, 0, 400, 320}, // pointer on the wizard: straight down
        {400, 300, 700, 300, 90, 420, 300},
        {400, 300, 400, 100, 180, 400, 280},
        {400.9f, 300.95f, 300, 351, -63, 382, 309}, // -63.6 truncated toward zero
    };
    FakeGfx gfx;
    gfx.Add("iceball.png", 16, 8);
    for (const Case& c : cases) {
        ResetWorld();
        auto wizard = Spawn(0, 0, 0, 0);
        wizard->x = c.wx;
        wizard->y = c.wy;
        hl::MouseMoveEvent(c.mx, c.my);
        // Called directly with no frame played, so the missile is still where it was made.
        wizard->CastIceBolt();
        ASSERT_EQ(projectiles.Count(), 1u);
        auto p = projectiles.First();
        EXPECT_EQ(p->dir, c.dir);
        EXPECT_EQ(p->x, c.sx) << c.dir;
        EXPECT_EQ(p->y, c.sy) << c.dir;
        EXPECT_EQ(p->speed, 3);
        EXPECT_EQ(p->range, 200);
        EXPECT_EQ(p->dmg, 50);
        ASSERT_TRUE(p->gfx);
        EXPECT_NE(p->gfx->data->file.find("iceball.png"), std::string::npos);
    }
}

TEST_F(SpellbookTest, EachSpellReadsThePointerAnew) {
    auto wizard = Spawn(0, 0, 400, 300);
    hl::MouseMoveEvent(700, 300);
    wizard->CastIceBolt();
    hl::MouseMoveEvent(400, 100);
    wizard->CastIceBolt();
    hl::MouseMoveEvent(100, 300);
    wizard->CastFireStream();
    ASSERT_EQ(projectiles.Count(), 3u);
    // Projectiles are listed in the order they were cast.
    auto it = projectiles.begin();
    EXPECT_EQ((*it)->dir, 90);
    EXPECT_EQ((*++it)->dir, 180);
    EXPECT_LE((*++it)->dir, -80); // -90 spread by at most 10
}

TEST_F(SpellbookTest, FireSpreadIsAddedToTheUntruncatedHeading) {
    FakeGfx gfx;
    gfx.Add("fire.png", 8, 8);
    auto wizard = Spawn(0, 0, 400, 300);
    hl::MouseMoveEvent(401, 395); // heading 0.6 degrees
    constexpr int32_t kSeed = 4242;
    constexpr int kCasts = 16;
    platform::SeedRnd(kSeed);
    for (int i = 0; i < kCasts; i++) wizard->CastFireStream();

    // Replays the draws the casts took. This works only while each cast draws exactly once, from
    // -10 to 10.
    platform::SeedRnd(kSeed);
    int negative = 0;
    auto it = projectiles.begin();
    for (int i = 0; i < kCasts; i++, ++it) {
        const int32_t r = platform::Rand(-10, 10);
        const auto& p = *it;
        // 0.6 + r truncates toward zero: r + 1 when r is negative, r otherwise.
        EXPECT_EQ(p->dir, r < 0 ? r + 1 : r) << "r " << r;
        EXPECT_EQ(p->speed, 3);
        EXPECT_EQ(p->range, 100);
        EXPECT_EQ(p->dmg, 6);
        ASSERT_TRUE(p->gfx);
        EXPECT_NE(p->gfx->data->file.find("fire.png"), std::string::npos);
        negative += r < 0;
    }
    EXPECT_GT(negative, 0) << "the seed must give a negative spread to show the rule";
}

TEST_F(SpellbookTest, AreaSpellsPlaceTheirEffects) {
    using Cast = void (TCreature::*)();
    struct Case {
        const char* name;
        Cast cast;
        const char* file;
        int cells;
        float x, y;
        int32_t rad, life, frames;
        uint8_t s;
        // Health right after the cast. The blast takes 100 from the monster's 150 beside the
        // wizard but nothing from him, the explosion takes 70 from the 100 beside the stain, and
        // the heal adds 40 to the ally's 50.
        float wizardHp, allyHp, nearWizardHp, nearStainHp;
        size_t stainsLeft;
    } cases[] = {
        {"blast", &TCreature::CastBlast, "explo.png", 10, 400, 300, 50, 60, 10, 0, 100, 50, 50, 100,
         2},
        {"blood explosion", &TCreature::CastBloodExplosion, "explo.png", 10, 250, 260, 50, 60, 10,
         0, 100, 50, 150, 30, 1},
        {"heal", &TCreature::CastHeal, "heal.png", 10, 200, 350, 0, 60, 10, 0, 100, 90, 150, 100,
         2},
        {"raise skeleton", &TCreature::CastRaiseSkeleton, "summon.png", 16, 250, 260, 0, 100, 16, 1,
         100, 50, 150, 100, 1},
    };
    FakeGfx gfx;
    // The strips are 96 high: 960 / 96 makes 10 cells, and 1536 / 96 makes 16.
    gfx.Add("explo.png", 960, 96);
    gfx.Add("heal.png", 960, 96);
    gfx.Add("summon.png", 1536, 96);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        auto wizard = Spawn(0, 0, 0, 0);
        wizard->x = 400.9f; // the blast's centre is truncated
        wizard->y = 300.9f;
        // Less than any of these spells costs, and still 10 at the end: the Cast methods neither
        // check nor take mana.
        wizard->mana = 10;
        auto ally = Spawn(1, 0, 0, 0, 50);
        ally->x = 200.7f; // the heal's centre is truncated
        ally->y = 350.2f;
        auto nearWizard = Spawn(1, 1, 430, 300, 150);
        auto nearStain = Spawn(1, 1, 260, 262);
        TBloodStain::Create(250, 260); // nearest the pointer
        TBloodStain::Create(600, 500);
        // The monster at (260, 262) is nearer to this point than the ally is, yet the ally gets
        // the heal, so the search passes over the other side.
        hl::MouseMoveEvent(240, 250);

        (wizard.get()->*c.cast)();
        ASSERT_EQ(effects.Count(), 1u);
        auto e = effects.First();
        ASSERT_TRUE(e->gfx);
        EXPECT_NE(e->gfx->data->file.find(c.file), std::string::npos);
        EXPECT_EQ(e->gfx->data->cellCount, c.cells);
        EXPECT_EQ(e->x, c.x);
        EXPECT_EQ(e->y, c.y);
        EXPECT_EQ(e->rad, c.rad);
        EXPECT_EQ(e->life, c.life);
        EXPECT_EQ(e->frames, c.frames);
        EXPECT_EQ(e->animStep, 0.16f);
        EXPECT_EQ(e->dot, 0);
        EXPECT_EQ(e->s, c.s);
        // No frame has been played, so damage and healing are done by the cast itself, not by
        // later updates of the effect.
        EXPECT_EQ(wizard->hp, c.wizardHp);
        EXPECT_EQ(ally->hp, c.allyHp);
        EXPECT_EQ(nearWizard->hp, c.nearWizardHp);
        EXPECT_EQ(nearStain->hp, c.nearStainHp);
        EXPECT_EQ(bloodStains.Count(), c.stainsLeft);
        EXPECT_EQ(bloodStains.Last()->x, 600);
        EXPECT_EQ(wizard->mana, 10);
    }
}

// ---- The heal and the blast in play ---------------------------------------

TEST_F(SpellbookTest, HealFindsTheWizardHimselfOrRevivesAnAllyOrNobody) {
    // The heal adds 40 with no ceiling, so a wizard at 100 shows 140 until his next update cuts
    // him back. An ally at 0 is raised to 40 before its own update can count it dead.
    struct Case {
        const char* name;
        int mx, my;
        float allyHp;
        float wizardAfter, allyAfter; // after the casting frame
        size_t effects;
    } cases[] = {
        {"the wizard nearest the pointer", 405, 300, 100, 140, 100, 1},
        {"an ally at 0 before its next update", 460, 300, 0, 100, 40, 1},
        {"pointer captured far outside the window", 5000, 5000, 50, 100, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        auto wizard = Spawn(0, 0, 400, 300);
        auto ally = Spawn(1, 0, 460, 300);
        ally->hp = c.allyHp;
        // The frame's 1 brings this to exactly the heal's price of 100, which is spent even when
        // nobody is found.
        wizard->mana = 99;
        hl::MouseMoveEvent(c.mx, c.my);
        Channelling(true);
        hl::PressKey('5');
        PlayFrame();
        EXPECT_EQ(wizard->mana, 0);
        EXPECT_EQ(wizard->hp, c.wizardAfter);
        EXPECT_EQ(ally->hp, c.allyAfter);
        EXPECT_EQ(creatures.Count(), 2u);
        EXPECT_TRUE(bloodStains.Empty());
        EXPECT_EQ(effects.Count(), c.effects);
        PlayFrame();
        EXPECT_EQ(wizard->hp, 100) << "the ceiling at his next update";
    }
}

TEST_F(SpellbookTest, BlastKillsTheStartingSkeletonButNotARaisedOne) {
    auto wizard = Spawn(0, 0, 400, 300);
    // Both skeletons are on the wizard's side and 30 pixels from him, inside the blast's radius of
    // 50, and neither is spared: 100 - 100 kills the first, 130 - 100 leaves the second 30.
    auto starting = TCreature::Create(1, 0, 430, 300, 100, "gfx\\skeletton", "Skeletton", 0.1f, 1);
    auto raised = TCreature::Create(1, 0, 370, 300, 130, "GFX\\skeletton", "Skeletton", 0.15f, 0);
    wizard->mana = 249;
    Channelling(true);
    hl::PressKey('3');
    PlayFrame();
    EXPECT_EQ(wizard->hp, 100);
    EXPECT_EQ(raised->hp, 30);
    ASSERT_EQ(creatures.Count(), 2u); // the starting skeleton died later in the same pass
    EXPECT_EQ(creatures.Last(), raised);
    ASSERT_EQ(bloodStains.Count(), 1u);
    EXPECT_EQ(bloodStains.First()->x, 430);
}

} // namespace

TEST_F(SpellbookTest, AimedOnAFullscreenPictureTheBoltHeadsWhereThePointerIs) {
    // The creature at (460, 300) of the frame, as each screen shows it.
    struct Case {
        // px and py are screen pixels: the bar plus the frame position times the scale. On
        // 1920x1080 the scale is 1080 / 600 = 1.8, the side bar (1920 - 1440) / 2 = 240, and 460 *
        // 1.8 = 828.
        int screenW, screenH, px, py;
    } cases[] = {
        {1024, 768, 112 + 460, 84 + 300},   // 1x between bars
        {2560, 1440, 480 + 920, 120 + 600}, // 2x
        {1920, 1080, 240 + 828, 540},       // fitted at 1.8
    };
    for (const Case& c : cases) {
        ResetWorld();
        auto wizard = Spawn(0, 0, 400, 300);
        hl::ScreenPointerEvent(c.screenW, c.screenH, c.px, c.py);
        wizard->CastIceBolt();
        ASSERT_EQ(projectiles.Count(), 1u);
        // Straight right, since wizard and pointer share y 300 in the frame; a pointer left in
        // screen pixels would tilt the heading.
        EXPECT_EQ(projectiles.First()->dir, 90) << c.screenW << "x" << c.screenH;
        EXPECT_EQ(platform::MouseX(), 460);
        EXPECT_EQ(platform::MouseY(), 300);
    }
}
