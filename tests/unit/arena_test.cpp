// The arena and its wave counter, the title screen, the order of one frame of
// play, and the program's start-up and match loop run whole on the headless twin.
#include <string>
#include <vector>

#include "draw_state.h"
#include "game_fixture.h"

namespace {

using platform::headless::DrawCall;

// Key code of D, the key that walks the wizard to the right; the tests use it as a key held down,
// not just pressed.
constexpr int kD = 68;

// The title screen's texts in the order they are drawn. The position and scale tables of the title
// test run parallel to this array, and the first entry doubles as the mark by which ShowsTitle
// knows a title frame.
const char* const kTitleTexts[] = {"Vorrantekalmire", "... auch Magier brauchen Brot und Spiele.",
                                   "by Ulv", "Druecke die Leertaste!"};

class ArenaTest : public GameTest {
protected:
    // Puts a named picture into each of the five tile slots, so that DrawArena records image draws
    // whose file names tell the slots apart. Slot 1 is the one larger tile, 64 by 96. A test that
    // skips this gets plain rectangles from the arena instead.
    static void FakeTiles() {
        const int size[5][2] = {{32, 32}, {64, 96}, {32, 32}, {32, 32}, {32, 32}};
        for (int i = 0; i < 5; i++) {
            tiles[static_cast<size_t>(i)] =
                FakeImage("gfx/" + std::to_string(i) + ".png", size[i][0], size[i][1]);
        }
    }

    // Keeps the drawing order, so a text's index in the result says when it was drawn relative to
    // the other texts.
    static std::vector<DrawCall> Texts(const std::vector<DrawCall>& draws) {
        std::vector<DrawCall> out;
        for (const DrawCall& d : draws)
            if (d.kind == DrawCall::kText) out.push_back(d);
        return out;
    }
    // The whole text has to match, so looking for "Wave: 1" does not find "Wave: 10".
    static bool HasText(const std::vector<DrawCall>& draws, const std::string& text) {
        for (const DrawCall& d : draws)
            if (d.kind == DrawCall::kText && d.text == text) return true;
        return false;
    }
    static bool ShowsTitle(const std::vector<DrawCall>& draws) {
        return HasText(draws, kTitleTexts[0]);
    }
    // Packs the colour into a vector so that one assertion compares all three channels and prints
    // them together on failure.
    static std::vector<int> Rgb(const DrawCall& d) { return {d.r, d.g, d.b}; }
};

// Red and green are 128 minus a quarter of the mana, cut off towards zero and held at 255 at most,
// while blue stays at 128. For 255 mana the quarter is 63.75, which counts as 63 and gives 65. For
// -3.9 it is -0.975, which counts as 0 and gives 128; rounding down would give 129.
TEST_F(ArenaTest, TintFollowsTheWizardsMana) {
    struct Case {
        float mana;
        int rg;
    };
    const Case cases[] = {{0, 128},  {3.9f, 128}, {4.0f, 127},  {255, 65},
                          {-4, 129}, {-508, 255}, {-2000, 255}, {-3.9f, 128}};
    FakeTiles();
    auto wizard = Spawn(0, 0, 400, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mana);
        platform::Present(); // start a fresh record
        wizard->mana = c.mana;
        TGame::DrawArena();
        for (const DrawCall& d : platform::headless::Draws()) {
            // The wave counter is a text with a colour of its own, so only the tiles are held to
            // the tint.
            if (d.kind != DrawCall::kImage) continue;
            ASSERT_EQ(Rgb(d), (std::vector<int>{c.rg, c.rg, 128}));
        }
    }
}

// Compares every draw of the arena by index, because later tiles paint over earlier ones and a
// change of order would change the picture.
TEST_F(ArenaTest, TilesInTheirOrderAndPlacesThenTheWaveCounter) {
    struct Tile {
        std::string file;
        float x, y;
    };
    // Built in drawing order: the floor column by column, then the left wall, the top wall, the
    // right wall and the bottom wall.
    std::vector<Tile> expected;
    for (int x = 32; x <= 768; x += 32)
        for (int y = 96; y <= 544; y += 32) expected.push_back({"gfx/4.png", float(x), float(y)});
    for (int y = 0; y <= 544; y += 32) expected.push_back({"gfx/0.png", 0, float(y)});
    for (int x = 32; x <= 736; x += 64) expected.push_back({"gfx/1.png", float(x), 0});
    for (int y = 0; y <= 544; y += 32) expected.push_back({"gfx/0.png", 768, float(y)});
    // The bottom row sits at 568, off the 32 grid, so that it ends at 600. It covers the last 8
    // units of the floor row that starts at 544, which works because it is drawn after the floor.
    for (int x = 0; x <= 768; x += 32) expected.push_back({"gfx/0.png", float(x), 568});
    // Guards the loops above: 24 columns of 15 floor tiles make 360, followed by 18 left, 12 top,
    // 18 right and 25 bottom tiles, 433 in all.
    ASSERT_EQ(expected.size(), 360u + 18 + 12 + 18 + 25);

    FakeTiles();
    Spawn(0, 0, 400, 300);
    // A second, two-digit wave shows that the number is read afresh for each drawing and that the
    // text's position does not depend on its length.
    for (int32_t wave : {0, 23}) {
        SCOPED_TRACE(wave);
        platform::Present();
        waveIndex = wave;
        TGame::DrawArena();
        const auto& d = platform::headless::Draws();
        // The one draw beyond the tiles is the counter. This has to be an ASSERT, since the loop
        // below indexes the record by the expected size.
        ASSERT_EQ(d.size(), expected.size() + 1);
        for (size_t i = 0; i < expected.size(); i++) {
            SCOPED_TRACE(i);
            ASSERT_EQ(d[i].kind, DrawCall::kImage);
            ASSERT_EQ(d[i].file, expected[i].file);
            ASSERT_EQ(d[i].x, expected[i].x);
            ASSERT_EQ(d[i].y, expected[i].y);
            ASSERT_EQ(d[i].frame, 0);
            // A handle of 0 means that the expected positions are the top left corners of the
            // tiles.
            ASSERT_EQ(d[i].handleX, 0);
            ASSERT_EQ(d[i].handleY, 0);
        }
        const DrawCall& counter = d.back();
        EXPECT_EQ(counter.kind, DrawCall::kText);
        EXPECT_EQ(counter.text, "Wave: " + std::to_string(wave));
        EXPECT_EQ(counter.x, 380);
        EXPECT_EQ(counter.y, 10);
        EXPECT_EQ(Rgb(counter), (std::vector<int>{200, 0, 0}));
    }
}

// Calls TitleScreen directly. It returns only after space has been hit, so all input has to come
// from the callback that runs at each present.
TEST_F(ArenaTest, TitleScreenEmptiesTheSpellListsAndShowsTheTitleUntilSpace) {
    platform::OpenWindow(800, 600);
    Spawn(0, 0, 400, 300);
    // One entry in each of the three lists, so that finding them empty in the callback proves that
    // the title screen cleared them.
    TBloodStain::Create(10, 10);
    TProjectile::Create(100, 100, "gfx\\iceball", 0, 3, 200, 50);
    TAreaEffect::Create(100, 100, "heal", 0, 0, 0, 60, 0.16f, 10, 0);
    waveIndex = 7;

    std::vector<std::vector<DrawCall>> frames;
    std::vector<platform::DrawState> stateAtPresent;
    // Presents are counted from 1. The lists are checked from the very first one, so they have to
    // be emptied before the first title frame is shown.
    platform::headless::OnPresent([&](int presented) {
        frames.push_back(platform::headless::PresentedDraws());
        stateAtPresent.push_back(platform::CurrentDrawState());
        EXPECT_TRUE(effects.Empty());
        EXPECT_TRUE(projectiles.Empty());
        EXPECT_TRUE(bloodStains.Empty());
        if (presented == 1) platform::headless::PressKey(platform::kKeyEscape); // ignored
        // Space comes together with two other keys, which lets the checks at the end see whether
        // leaving the title screen drops them as well.
        if (presented == 3) {
            platform::headless::KeyDownEvent(kD); // held through the flush
            platform::headless::PressKey('1');
            platform::headless::PressKey(platform::kKeySpace);
        }
    });
    TGame::TitleScreen();

    // Space was hit during the third present, and the loop ends without drawing a fourth frame. An
    // escape that was not ignored would have left only one.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(platform::headless::ClearCount(), 0);
    // Position and scale for each entry of kTitleTexts, index by index.
    const float pos[4][2] = {{160, 100}, {170, 155}, {730, 20}, {328, 450}};
    const float scale[4] = {4, 1.2f, 1, 1};
    for (const auto& frame : frames) {
        EXPECT_EQ(frame.front().kind, DrawCall::kRect); // the arena first (no tile pictures)
        // The grey of an arena whose wizard has no mana: 128 in all three channels.
        EXPECT_EQ(Rgb(frame.front()), (std::vector<int>{128, 128, 128}));
        auto texts = Texts(frame);
        ASSERT_EQ(texts.size(), 5u);
        EXPECT_EQ(texts[0].text, "Wave: 7");
        for (size_t i = 0; i < 4; i++) {
            SCOPED_TRACE(kTitleTexts[i]);
            // Shifted by one because the arena's wave counter is the first text of the frame.
            const DrawCall& t = texts[i + 1];
            EXPECT_EQ(t.text, kTitleTexts[i]);
            EXPECT_EQ(t.x, pos[i][0]);
            EXPECT_EQ(t.y, pos[i][1]);
            EXPECT_EQ(t.scaleX, scale[i]);
            EXPECT_EQ(t.scaleY, scale[i]);
            EXPECT_EQ(Rgb(t), (std::vector<int>{255, 0, 0}));
        }
    }
    // The title is drawn at scale 4 and the line below it at 1.2. By the time of the present the
    // scale is back at 1, so neither leaks into the next frame's arena.
    for (const auto& state : stateAtPresent) {
        EXPECT_EQ(state.scaleX, 1);
        EXPECT_EQ(state.scaleY, 1);
    }
    // The flush: nothing pressed on the title screen reaches play.
    EXPECT_EQ(platform::KeyHit('1'), 0);
    EXPECT_EQ(platform::KeyHit(platform::kKeyEscape), 0);
    // No key-up event was sent for this key; it reads as up because the flush clears held keys
    // along with the counted hits.
    EXPECT_FALSE(platform::KeyDown(kD));
}

// The hit is tested before the loop body runs, so a space counted earlier leaves nothing drawn and
// nothing presented.
TEST_F(ArenaTest, SpaceAlreadyHitEndsTheTitleScreenBeforeItDraws) {
    Spawn(0, 0, 400, 300);
    platform::headless::PressKey(platform::kKeySpace);
    TGame::TitleScreen();
    EXPECT_EQ(platform::headless::PresentCount(), 0);
    EXPECT_TRUE(platform::headless::Draws().empty());
}

// One entity of each kind is placed, each with its own picture name, so the record of a single
// frame shows the order of the passes.
TEST_F(ArenaTest, OneFrameDrawsInPassOrderAndSpawnsBeforeTheCreatures) {
    TGame::LoadAssets();
    // Comes after LoadAssets so that the fake tiles replace whatever that call put into the tile
    // slots.
    FakeTiles();
    bloodImage = FakeImage("gfx/blood.png", 32, 16);
    // One past the due time, so this frame starts the first wave.
    platform::headless::SetClock(nextWaveTime + 1);
    auto wizard = Spawn(0, 0, 400, 300);
    wizard->gfx = FakeImage("gfx/player.png", 24, 32, 12);
    TBloodStain::Create(600, 500);
    auto missile = TProjectile::Create(100, 500, "gfx\\fire", 0, 3, 100, 6);
    missile->gfx = FakeImage("gfx/fire.png", 16, 16);
    TAreaEffect::Create(700, 150, "heal", 0, 0, 0, 60, 0.16f, 10, 0);
    effects.First()->gfx = FakeImage("gfx/heal.png", 96, 96, 10);

    TGame::Frame();
    std::vector<std::string> order;
    for (const DrawCall& d : platform::headless::Draws()) {
        std::string label = d.kind == DrawCall::kImage  ? d.file
                            : d.kind == DrawCall::kText ? d.text
                                                        : "";
        // Rectangles have no label and drop out, and repeats in a row become one entry, which
        // shrinks 360 floor tiles to a single name. The right and bottom walls share a picture and
        // merge too, while the left wall stays apart because the top wall lies between them.
        if (!label.empty() && (order.empty() || order.back() != label)) order.push_back(label);
    }
    // The stain lies under the creatures, and the missile and the effect lie over them. "Zombie"
    // is the name of a creature that did not exist before this frame, so the wave was spawned
    // before the creatures were drawn.
    const std::vector<std::string> expected = {
        "gfx/4.png",      "gfx/0.png", "gfx/1.png", "gfx/0.png",    "Wave: 0",     "gfx/blood.png",
        "gfx/player.png", "Test",      "Zombie",    "gfx/fire.png", "gfx/heal.png"};
    EXPECT_EQ(order, expected);
    // The counter drawn in the same frame still says 0, because the arena is drawn before the wave
    // starts.
    EXPECT_EQ(waveIndex, 1);
}

// ---- The whole program ------------------------------------------------------

TEST_F(ArenaTest, EscapeOnTheTitleScreenIsIgnoredAndInPlayEndsAtTheNextFrame) {
    int status = RunProgram([](int presented) {
        if (presented == 1) platform::headless::PressKey(platform::kKeyEscape);
        if (presented == 2) platform::headless::PressKey(platform::kKeySpace);
        if (presented == 4) platform::headless::PressKey(platform::kKeyEscape);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(platform::headless::PresentCount(), 4); // 2 title frames, 2 of play
    // One clear for each frame of play and none for the title frames, so the frame that ends the
    // program did not get as far as its clear.
    EXPECT_EQ(platform::headless::ClearCount(), 2);
    EXPECT_TRUE(platform::headless::Draws().empty()); // the ending frame drew nothing
    EXPECT_FALSE(platform::headless::WindowOpen());
}

// The wizard dies in the third frame, which ends the match before the escape hit at its present is
// looked at. The title screen's flush then drops that hit, so it does not end the second match
// either.
TEST_F(ArenaTest, EscapeInTheFrameOfTheWizardsDeathIsIgnored) {
    // Indexed by the present count, which starts at 1, so slot 0 stays false.
    std::vector<bool> title(8, false);
    int status = RunProgram([&](int presented) {
        title[static_cast<size_t>(presented)] = ShowsTitle(platform::headless::PresentedDraws());
        if (presented == 1) platform::headless::PressKey(platform::kKeySpace);
        if (presented == 2) player->hp = 0; // dies in the next frame
        if (presented == 3) platform::headless::PressKey(platform::kKeyEscape);
        if (presented == 4) platform::headless::PressKey(platform::kKeySpace);
        if (presented == 6) platform::headless::PressKey(platform::kKeyEscape);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(platform::headless::PresentCount(), 6);
    EXPECT_EQ(title, (std::vector<bool>{false, true, false, false, true, false, false, false}));
}

// Play does not use up a hit on space, so it is still counted when the wizard's death leads back
// to the title screen, which then ends before it draws.
TEST_F(ArenaTest, SpaceHitDuringPlaySkipsTheNextTitleScreen) {
    std::shared_ptr<TCreature> first;
    int status = RunProgram([&](int presented) {
        if (presented == 1) platform::headless::PressKey(platform::kKeySpace);
        if (presented == 2) {
            // Holding on to the old wizard also keeps its memory in use, so the new one cannot get
            // the same address and the comparison below means something.
            first = player;
            platform::headless::PressKey(platform::kKeySpace); // no use in play, but counted
            player->hp = 0;
        }
        if (presented == 4) {
            EXPECT_NE(player, first);                       // a new match
            EXPECT_EQ(platform::headless::ClearCount(), 3); // and already its first frame
            EXPECT_FALSE(ShowsTitle(platform::headless::PresentedDraws()));
            platform::headless::PressKey(platform::kKeyEscape);
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(platform::headless::PresentCount(), 4);
}

// The positions are read at presents 2, 3 and 4. D is down from the first present on, yet the
// wizard stays at 400 for two frames; only the new press after the third present moves him to 401.
TEST_F(ArenaTest, AKeyHeldThroughTheFlushReadsUpUntilPressedAgain) {
    std::vector<float> xs;
    int status = RunProgram([&](int presented) {
        if (presented >= 2) xs.push_back(player->x);
        if (presented == 1) {
            platform::headless::KeyDownEvent(kD);
            platform::headless::PressKey(platform::kKeySpace);
        }
        if (presented == 3) {
            platform::headless::KeyUpEvent(kD);
            platform::headless::KeyDownEvent(kD);
        }
        if (presented == 4) platform::headless::PressKey(platform::kKeyEscape);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(xs, (std::vector<float>{400, 400, 401}));
}

// Plays three matches and checks the world at the first title frame of each. The first two are
// left with mana, a stain, a projectile and an effect, so that anything carried over would show.
TEST_F(ArenaTest, EveryMatchStartsWithAFreshWizardAndSkeletonAndEmptyLists) {
    struct Seen {
        std::shared_ptr<TCreature> wizard;
        bool titleShowsWaveZero = false;
    };
    std::vector<Seen> matches;
    // Runs while the title screen is up, so the new wizard and skeleton have not been through an
    // update yet. Their order in the list matters: the wizard is first.
    auto checkStart = [&]() {
        SCOPED_TRACE(matches.size());
        ASSERT_EQ(creatures.Count(), 2u);
        auto wizard = creatures.First(), skeleton = creatures.Last();
        EXPECT_EQ(wizard, player);
        struct Expect {
            std::shared_ptr<TCreature> c;
            uint8_t npc;
            float x;
            float dmg;
            const char* name;
        };
        // The skeleton is a monster by its npc value but on team 0, the wizard's own side.
        for (const Expect& e :
             {Expect{wizard, 0, 400, 0, "Player"}, Expect{skeleton, 1, 460, 0.1f, "Skeletton"}}) {
            EXPECT_EQ(e.c->npc, e.npc);
            EXPECT_EQ(e.c->team, 0);
            EXPECT_EQ(e.c->x, e.x);
            EXPECT_EQ(e.c->y, 300);
            EXPECT_EQ(e.c->hp, 100);
            EXPECT_EQ(e.c->maxHp, 100);
            EXPECT_EQ(e.c->name, e.name);
            EXPECT_EQ(e.c->dmg, e.dmg);
            EXPECT_EQ(e.c->bleeds, 1);
            EXPECT_EQ(e.c->mana, 0);
        }
        EXPECT_TRUE(effects.Empty());
        EXPECT_TRUE(projectiles.Empty());
        EXPECT_TRUE(bloodStains.Empty());
        EXPECT_EQ(waveIndex, 0);
        matches.push_back({wizard, HasText(platform::headless::PresentedDraws(), "Wave: 0")});
    };
    // Remembers whether the previous frame was a title frame, so that the check runs once per
    // match, when the title appears.
    bool onTitle = false;
    int status = RunProgram([&](int) {
        bool title = ShowsTitle(platform::headless::PresentedDraws());
        if (title && !onTitle) {
            // Before the third match escape is hit on the title screen as well, where it must not
            // keep that match from starting.
            if (matches.size() == 2) platform::headless::PressKey(platform::kKeyEscape);
            checkStart();
            platform::headless::PressKey(platform::kKeySpace);
        }
        onTitle = title;
        // Waits for the first wave, so that waveIndex has something to be reset from. The test on
        // hp makes this run once per match, since the block itself sets hp to 0.
        if (!title && waveIndex == 1 && player->hp > 0) {
            // Leave the old match with a bit of everything lying about.
            player->mana = 200;
            TBloodStain::Create(100, 100);
            TProjectile::Create(300, 300, "gfx\\iceball", 90, 3, 200, 50);
            TAreaEffect::Create(500, 300, "summon", 0, 0, 0, 100, 0.16f, 16, 1);
            player->hp = 0;
        }
        if (matches.size() == 3 && !title) platform::headless::PressKey(platform::kKeyEscape);
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(matches.size(), 3u);
    // The saved pointers keep the old wizards alive, so different addresses prove that each match
    // made a new one.
    EXPECT_NE(matches[0].wizard, matches[1].wizard);
    EXPECT_NE(matches[1].wizard, matches[2].wizard);
    for (const Seen& m : matches) EXPECT_TRUE(m.titleShowsWaveZero);
}

// Two matches are played to their first wave, then the same seed is replayed to predict both
// landing places. Seeding again for each match would put both zombies in the same place.
TEST_F(ArenaTest, TheRandomSequenceCarriesOnIntoTheNextMatch) {
    constexpr int32_t kStart = 777; // the system's uptime at start-up, and so the seed
    platform::headless::SetUptime(kStart);
    std::vector<std::pair<float, float>> zombies; // where the first wave of each match landed
    int status = RunProgram([&](int presented) {
        if (ShowsTitle(platform::headless::PresentedDraws()))
            platform::headless::PressKey(platform::kKeySpace);
        (void)presented;
        if (waveIndex == 1 && player->hp > 0) {
            // Wizard, skeleton and one zombie. New creatures go to the end of the list, so the
            // last one is the zombie.
            ASSERT_EQ(creatures.Count(), 3u);
            zombies.push_back({creatures.Last()->x, creatures.Last()->y});
            player->hp = 0;
            if (zombies.size() == 2) platform::headless::PressKey(platform::kKeyEscape);
        }
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(zombies.size(), 2u);
    // The zombies have to match four consecutive numbers, two per match. The test therefore also
    // fails if anything else draws a random number in between.
    platform::SeedRnd(kStart);
    for (const auto& [x, y] : zombies) {
        // y is drawn before x; swapping these two lines would hand each number to the wrong range.
        int32_t ey = platform::Rand(100, 550);
        int32_t ex = platform::Rand(50, 750);
        // The zombie has taken one step since it landed.
        EXPECT_NEAR(x, ex, 1.0);
        EXPECT_NEAR(y, ey, 1.0);
    }
}

} // namespace
