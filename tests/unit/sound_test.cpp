// What the game says to the sound part of the platform, read from the headless
// twin's record: which sound each event makes, where, and in which frame; the
// hum and the crackle said every frame of play; the music and the title.
#include <string>
#include <vector>

#include "game_fixture.h"

namespace {

namespace hl = platform::headless;
using platform::Sound;
using Call = hl::SoundCall;

// The helpers return filtered copies of the headless record, so a result taken earlier stays as it
// was while a test plays more frames.
class SoundTest : public GameTest {
protected:
    static std::vector<Call> Plays() {
        std::vector<Call> out;
        for (const Call& c : hl::SoundCalls())
            if (c.kind == Call::kPlay) out.push_back(c);
        return out;
    }
    static std::vector<Sound> PlayedSounds() {
        std::vector<Sound> out;
        for (const Call& c : Plays()) out.push_back(c.sound);
        return out;
    }
    static std::vector<Call> Of(Call::Kind kind) {
        std::vector<Call> out;
        for (const Call& c : hl::SoundCalls())
            if (c.kind == kind) out.push_back(c);
        return out;
    }
    // Only queues a mouse event: the button counts as held until the opposite event, and a frame
    // must be played before the game acts on it.
    static void Channelling(bool on) {
        if (on)
            hl::ButtonDownEvent(platform::kMouseRight);
        else
            hl::ButtonUpEvent(platform::kMouseRight);
    }
};

TEST_F(SoundTest, EachSpellKeyMakesItsSoundWhereTheSpellLands) {
    struct Case {
        const char* name;
        int key;
        float mana;
        bool stain; // a stain at (200, 250)
        std::vector<Sound> heard;
        float x, y; // of the first sound
    } cases[] = {
        {"ice bolt from the wizard", '1', 100, false, {Sound::Ice}, 400, 300},
        {"blast around the wizard", '3', 255, false, {Sound::Blast}, 400, 300},
        {"a stain explodes where it lay", '4', 200, true, {Sound::Stain}, 200, 250},
        // The pointer at (700, 300) is nearest the skeleton at (460, 300).
        {"heal on the one healed", '5', 200, false, {Sound::Heal}, 460, 300},
        {"a summoning begins on its stain", '6', 255, true, {Sound::Summon}, 200, 250},
        {"too little mana fizzles", '1', 10, false, {Sound::Fizzle}, 400, 300},
        {"a blast without mana fizzles", '3', 100, false, {Sound::Fizzle}, 400, 300},
        {"no stain to explode fizzles", '4', 200, false, {Sound::Fizzle}, 400, 300},
        {"no stain to raise from fizzles", '6', 255, false, {Sound::Fizzle}, 400, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying both the platform and the world starts each case at frame 0 with an empty
        // record, which the frame check at the end depends on.
        hl::Reset();
        ResetWorld();
        auto wizard = Spawn(0, 0, 400, 300);
        Spawn(1, 0, 460, 300);
        wizard->mana = c.mana;
        if (c.stain) TBloodStain::Create(200, 250);
        // With a stain the pointer lies right on it. Without one it is 240 pixels from the
        // skeleton and 300 from the wizard, so the heal goes to the skeleton.
        hl::MouseMoveEvent(c.stain ? 200 : 700, c.stain ? 250 : 300);
        // Held before the key is pressed, since a hit is tried only in a channelling frame and
        // just one frame is played.
        Channelling(true);
        hl::PressKey(c.key);
        PlayFrame();
        auto plays = Plays();
        EXPECT_EQ(PlayedSounds(), c.heard);
        ASSERT_FALSE(plays.empty());
        EXPECT_EQ(plays[0].x, c.x);
        EXPECT_EQ(plays[0].y, c.y);
        EXPECT_EQ(plays[0].frame, 0); // during the first frame, before its Present
    }
}

// The bolt costs 40, so 5 mana is far too little. For three frames the hit waits in silence; in
// the next three it is tried once, fizzles and is used up, which is why one Fizzle is heard and
// not three.
TEST_F(SoundTest, AHitWaitingForChannellingFizzlesOnlyWhenItIsTried) {
    auto wizard = Spawn(0, 0, 400, 300);
    wizard->mana = 5;
    hl::PressKey('1');
    PlayFrame(3);
    EXPECT_TRUE(Plays().empty());
    Channelling(true);
    PlayFrame(3);
    EXPECT_EQ(PlayedSounds(), std::vector<Sound>{Sound::Fizzle});
}

TEST_F(SoundTest, MissilesStrikingSoundByKind) {
    struct Case {
        const char* name;
        int key;
        Sound hit;
    } cases[] = {{"ice", '1', Sound::HitIce}, {"fire", '2', Sound::HitFire}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hl::Reset();
        ResetWorld();
        auto wizard = Spawn(0, 0, 400, 300);
        wizard->mana = 100;
        auto target = Spawn(1, 1, 440, 300, 1000);
        hl::MouseMoveEvent(440, 300);
        Channelling(true);
        // The bolt goes by a key hit, the fire stream by the key being held. The key is let up
        // after a single frame so that just one fire missile flies.
        if (c.key == '2')
            hl::KeyDownEvent('2');
        else
            hl::PressKey(c.key);
        PlayFrame();
        hl::KeyUpEvent('2');
        Channelling(false);
        // A missile starts about 20 pixels ahead of the wizard and flies 3 a frame, so ten more
        // frames cover the way to the monster.
        PlayFrame(10);
        std::vector<Call> hits;
        for (const Call& p : Plays())
            if (p.sound == c.hit) hits.push_back(p);
        ASSERT_EQ(hits.size(), 1u);
        // Where it struck, between the wizard and the monster walking at him.
        EXPECT_GT(hits[0].x, 420);
        EXPECT_LT(hits[0].x, 440);
        // The fire's heading may be off by up to 10 degrees, about 7 pixels over a distance of 40,
        // hence the margin.
        EXPECT_NEAR(hits[0].y, 300, 15);
    }
}

TEST_F(SoundTest, BlowsSoundAsMeleeAndOnTheWizardAsHurt) {
    // Creatures act in the order they were spawned: the ally at 100 hits the monster at 105, the
    // monster at 405 hits the wizard, then the one at 105 hits the ally. Spawning them in another
    // order would change the expected list.
    Spawn(0, 0, 400, 300);
    Spawn(1, 0, 100, 400, 1000, 0.1f); // an ally, striking back first
    Spawn(1, 1, 405, 300, 1000, 0.1f);
    Spawn(1, 1, 105, 400, 1000, 0.1f);
    PlayFrame();
    std::vector<std::string> heard;
    for (const Call& c : Plays())
        heard.push_back(std::to_string(static_cast<int>(c.sound)) + " at " +
                        std::to_string(static_cast<int>(c.x)));
    const std::string melee = std::to_string(static_cast<int>(Sound::Melee));
    const std::string hurt = std::to_string(static_cast<int>(Sound::Hurt));
    // Each blow on the one struck: the monster, the wizard, the ally.
    EXPECT_EQ(heard,
              (std::vector<std::string>{melee + " at 105", hurt + " at 400", melee + " at 100"}));
}

TEST_F(SoundTest, EachDeathHasItsOwnSoundWhereTheCreatureFell) {
    struct Case {
        const char* name;
        uint8_t npc;
        Sound heard;
    } cases[] = {
        {"Zombie", 1, Sound::DieZombie}, {"Troll", 1, Sound::DieTroll},
        {"Daemon", 1, Sound::DieDaemon}, {"Skeletton", 1, Sound::DieSkeleton},
        {"Player", 0, Sound::DieWizard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hl::Reset();
        ResetWorld();
        // Created with 0 health, so its first update is its death. The picture is the same in each
        // case, so among the four monsters only the name can choose the sound.
        auto who =
            TCreature::Create(c.npc, c.npc ? 1 : 0, 123, 456, 0, "gfx\\missing", c.name, 0, 1);
        PlayFrame();
        auto plays = Plays();
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].sound, c.heard);
        EXPECT_EQ(plays[0].x, 123);
        EXPECT_EQ(plays[0].y, 456);
    }
}

TEST_F(SoundTest, EveryWaveIsHeardOnceAndTheLastOneMarked) {
    TGame::LoadAssets();
    for (int i = 0; i < waveCount; i++) TGame::SpawnWave();
    // With five waves, for instance, this makes four times Wave, then one WaveLast.
    std::vector<Sound> expected(static_cast<size_t>(waveCount) - 1, Sound::Wave);
    expected.push_back(Sound::WaveLast);
    EXPECT_EQ(PlayedSounds(), expected);
    // A call past the last wave ends the program, which the headless platform reports as an
    // exception.
    EXPECT_THROW(TGame::SpawnWave(), hl::ProgramEnded);
    EXPECT_EQ(Plays().size(), expected.size()); // the end of the waves is silent
}

TEST_F(SoundTest, ASummoningSoundsAtItsBeginningAndItsSkeletonsRising) {
    auto wizard = Spawn(0, 0, 400, 300);
    wizard->mana = 255;
    TBloodStain::Create(200, 250);
    hl::MouseMoveEvent(200, 250);
    Channelling(true);
    hl::PressKey('6');
    PlayFrame();
    // Letting go of the button does not break off a summoning already begun.
    Channelling(false);
    PlayFrame(150);
    auto plays = Plays();
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].sound, Sound::Summon);
    EXPECT_EQ(plays[1].sound, Sound::Risen);
    // 100 updates of its life, the first in the frame it was cast in.
    EXPECT_EQ(plays[1].frame - plays[0].frame, 99);
    EXPECT_EQ(plays[1].x, 200);
    EXPECT_EQ(plays[1].y, 250);
}

TEST_F(SoundTest, TheHumFollowsTheManaWhileChannelling) {
    auto wizard = Spawn(0, 0, 400, 300);
    wizard->mana = 100;
    Channelling(true);
    PlayFrame(3);
    Channelling(false);
    PlayFrame();
    auto hums = Of(Call::kHum);
    ASSERT_EQ(hums.size(), 4u);
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(hums[i].on);
        // Mana grows by 1 before the hum is said: from 100, the three frames give 101, 102 and 103
        // of 255.
        EXPECT_FLOAT_EQ(hums[i].level, (101.0f + i) / 255.0f);
        EXPECT_EQ(hums[i].frame, i);
    }
    EXPECT_FALSE(hums[3].on);

    // The frame's 1 mana is added first and the level kept between 0 and 1: -50 becomes -49 and
    // gives 0, 0 gives 1/255, 254.5 becomes 255.5 and gives 1.
    struct Case {
        float mana, level;
    } cases[] = {{-50, 0}, {0, 1 / 255.0f}, {254.5f, 1}, {300, 1}};
    for (const Case& c : cases) {
        // Clears the record alone, so the same wizard serves all the cases.
        hl::ClearSoundCalls();
        wizard->mana = c.mana;
        Channelling(true);
        PlayFrame();
        ASSERT_EQ(Of(Call::kHum).size(), 1u) << c.mana;
        EXPECT_FLOAT_EQ(Of(Call::kHum)[0].level, c.level) << c.mana;
    }
}

TEST_F(SoundTest, TheCrackleFlowsInFramesThatSendFire) {
    auto wizard = Spawn(0, 0, 400, 300);
    // Each frame brings 1 mana and a missile costs 3, so from 0 the third and sixth frames can
    // pay. The seventh, with the key up, says the stream is off.
    wizard->mana = 0;
    hl::MouseMoveEvent(700, 300);
    Channelling(true);
    hl::KeyDownEvent('2');
    PlayFrame(6); // without mana: a missile every third frame
    hl::KeyUpEvent('2');
    PlayFrame();
    std::vector<bool> flowing;
    for (const Call& c : Of(Call::kFire)) {
        flowing.push_back(c.on);
        EXPECT_EQ(c.x, 400);
    }
    EXPECT_EQ(flowing, (std::vector<bool>{false, false, true, false, false, true, false}));
    EXPECT_TRUE(Plays().empty()); // a stream that runs dry does not fizzle
}

TEST_F(SoundTest, LeavingTheTitleStartsThePlayAndItsMusic) {
    std::vector<Call> atSpace;
    const int status = RunProgram([&](int presented) {
        if (presented == 5) hl::PressKey(platform::kKeySpace);
        if (presented == 8) {
            // Copied before Escape is pressed, so nothing said while the program ends gets into
            // the comparison.
            atSpace = hl::SoundCalls();
            hl::PressKey(platform::kKeyEscape);
        }
    });
    EXPECT_EQ(status, 0);
    std::vector<std::string> said;
    for (const Call& c : atSpace) {
        if (c.kind == Call::kMusic)
            said.push_back("music " + std::to_string(static_cast<int>(c.music)));
        // Frames count from 0, so Space pressed after five presents is heard in frame 5.
        if (c.kind == Call::kPlay) said.push_back("play " + std::to_string(c.frame));
        // Hum and fire are said again in every frame of play, so only those of frame 0, on the
        // title, are kept.
        if (c.kind == Call::kHum && c.frame == 0) said.push_back(c.on ? "hum" : "no hum");
        if (c.kind == Call::kFire && c.frame == 0) said.push_back(c.on ? "fire" : "no fire");
    }
    // The title quiets the loops a match may have left going.
    EXPECT_EQ(said,
              (std::vector<std::string>{"no hum", "no fire", "music 1", "play 5", "music 2"}));
    for (const Call& c : atSpace) {
        if (c.kind != Call::kPlay) continue;
        EXPECT_EQ(c.sound, Sound::Start);
    }
}

TEST_F(SoundTest, SoundCallsTakeNoRandomNumbers) {
    // The same seed gives the same draws whether or not a sound was made before them.
    platform::SeedRnd(7);
    const int32_t plain = platform::Rand(0, 1000000);
    // Seeding again puts the generator back, so the last draw equals plain only if the four calls
    // in between drew nothing. The wide range makes a chance match unlikely.
    platform::SeedRnd(7);
    platform::PlaySound(Sound::Blast, 1, 2);
    platform::SetFireStream(true, 3, 4);
    platform::SetHum(true, 0.5f);
    platform::SetMusic(platform::Music::Play);
    EXPECT_EQ(platform::Rand(0, 1000000), plain);
}

} // namespace
