// The game's frame: start-up, the endless match loop, one frame of play, the
// arena with its wave counter, the title screen, and the timed waves.
#include "game.h"

#include "area_effect.h"
#include "blood_stain.h"
#include "creature.h"
#include "numeric.h"
#include "projectile.h"

// Start-up builds the wave table once, then matches run one after another, each going from the
// title screen into a loop of frames until running turns false. A frame both draws and advances
// the world, and spawns the next wave when the clock passes nextWaveTime. The table in waveStats
// and waveSprites outlives a match; waveIndex is the position in it and goes back to 0 for each
// new one. StartUp has to come before PlayMatch, which relies on that table and the loaded images.
bool running = false;
std::array<platform::ImagePtr, 5> tiles;
std::vector<std::array<float, 4>> waveStats;
std::vector<std::array<std::string, 3>> waveSprites;
int32_t waveCount = 0;
int32_t waveIndex = 0;
int32_t nextWaveTime = 0;

namespace {

constexpr int kWindowW = 800, kWindowH = 600; // pixels
constexpr int32_t kFirstWaveDelay = 5000;     // ms after start-up
constexpr int kTileFloor = 4, kTileWall = 0, kTileTopWall = 1;

// Spawn area of the monsters, inclusive.
constexpr int32_t kSpawnLeft = 50, kSpawnRight = 750, kSpawnTop = 100, kSpawnBottom = 550;

void DrawTile(int index, float x, float y) {
    // Placeholder tiles leave a one-pixel seam, so a missing tile reads as a grid.
    static constexpr float kSize[5][2] = {{32, 32}, {64, 96}, {32, 32}, {32, 32}, {32, 32}};
    if (tiles[index])
        platform::DrawImage(tiles[index], x, y, 0);
    else
        platform::DrawRect(x, y, kSize[index][0] - 1, kSize[index][1] - 1);
}

} // namespace

void TGame::LoadAssets() {
    for (int i = 0; i < 5; i++) {
        tiles[i] =
            platform::LoadImage("gfx\\" + std::to_string(i) + ".png", platform::kImageDefault);
    }

    // The deadline counts from here and PlayMatch does not set it again, so time spent on the
    // title screen uses it up.
    nextWaveTime = platform::ClockAdd(platform::Millisecs(), kFirstWaveDelay);
    struct Row {
        int32_t count, hp;
        float dmg;
        const char* name;
        int32_t delay; // s
    };
    static constexpr Row kWaves[] = {
        {1, 80, 0.12f, "Zombie", 10},   {2, 80, 0.12f, "Zombie", 10},
        {3, 80, 0.12f, "Zombie", 10},   {4, 80, 0.12f, "Zombie", 10},
        {6, 80, 0.12f, "Zombie", 10},   {4, 120, 0.18f, "Troll", 15},
        {8, 80, 0.12f, "Zombie", 12},   {2, 180, 0.25f, "Daemon", 15},
        {6, 120, 0.18f, "Troll", 15},   {10, 80, 0.12f, "Zombie", 12},
        {8, 120, 0.18f, "Troll", 15},   {5, 180, 0.25f, "Daemon", 15},
        {10, 120, 0.18f, "Troll", 15},  {14, 120, 0.18f, "Troll", 15},
        {16, 120, 0.18f, "Troll", 15},  {10, 180, 0.25f, "Daemon", 15},
        {16, 180, 0.25f, "Daemon", 15}, {20, 180, 0.25f, "Daemon", 15},
        {25, 180, 0.25f, "Daemon", 15}, {30, 180, 0.25f, "Daemon", 15},
        {35, 180, 0.25f, "Daemon", 15}, {45, 180, 0.25f, "Daemon", 15},
        {60, 180, 0.25f, "Daemon", 15},
    };
    // Rows are appended, so loading again without ResetGlobals would list the 23 waves twice.
    for (const Row& w : kWaves) {
        AddWave(w.count, w.hp, w.dmg, std::string("gfx\\") + w.name, w.name, w.delay);
    }
}

void TGame::AddWave(int32_t count, int32_t hp, float dmg, const std::string& path,
                    const std::string& name, int32_t delay) {
    // The count and both vectors must grow together, because SpawnWave reads the same row from
    // each. Seconds become milliseconds here: 15 is stored as 15000.
    waveCount++;
    waveStats.push_back(
        {static_cast<float>(count), static_cast<float>(hp), dmg, static_cast<float>(delay * 1000)});
    waveSprites.push_back({path, name, ""});
}

void TGame::SpawnWave() {
    // Reached when the delay after the last wave has run out, whether or not monsters are still
    // alive. EndProgram must not return here, since the reads below would then go past the end of
    // the table.
    if (waveIndex >= waveCount) platform::EndProgram();
    const size_t row = static_cast<size_t>(waveIndex);
    const int32_t n = TruncInt(waveStats[row][0]);
    for (int32_t i = 0; i < n; i++) {
        // The order of the two draws matters for a fixed seed: swapping them would put the
        // monsters elsewhere.
        int32_t y = platform::Rand(kSpawnTop, kSpawnBottom);
        int32_t x = platform::Rand(kSpawnLeft, kSpawnRight);
        TCreature::Create(1, 1, x, y, TruncInt(waveStats[row][1]), waveSprites[row][0],
                          waveSprites[row][1], waveStats[row][2], 1);
    }
    // The delay runs from when this wave finished spawning, not from its deadline.
    // The delay goes on across the clock's wrap rather than saturating before it.
    nextWaveTime = platform::ClockAdd(platform::Millisecs(), TruncInt(waveStats[row][3]));
    // Advanced before the comparison below, so the last of 23 waves, row 22, gives 23 == 23 and
    // its own sound.
    waveIndex++;
    platform::PlaySound(waveIndex == waveCount ? platform::Sound::WaveLast : platform::Sound::Wave,
                        kWindowW / 2.0f, kWindowH / 2.0f);
}

// The order is both the layering and the rules: later calls paint over earlier ones, and monsters
// spawned here already move in the same frame. Area effects take hit points after the creatures
// have updated, so their victims are drawn once more and die in the next frame. Clearing and
// presenting are left to the caller.
void TGame::Frame() {
    DrawArena();
    if (platform::ClockDiff(platform::Millisecs(), nextWaveTime) > 0) SpawnWave();
    TBloodStain::DrawAll();
    TCreature::UpdateAll();
    TProjectile::UpdateAll();
    TAreaEffect::UpdateAll();
}

void TGame::DrawArena() {
    // The arena turns darker and bluer as mana rises: 200 gives t = 50 and the colour 78, 78, 128.
    // Without a wizard t is 0.
    const int32_t t = player ? TruncInt(player->mana / 4.0) : 0;
    platform::SetColor(128 - t, 128 - t, 128);
    for (int x = 32; x <= 768; x += 32) {
        for (int y = 96; y <= 568; y += 32) DrawTile(kTileFloor, x, y);
    }
    // Walls go over the floor, whose last column at 768 and lowest row at 544 reach beneath them.
    // The right wall must also follow the top wall, whose last 64-pixel tile starts at 736 and
    // runs under it.
    for (int y = 0; y <= 568; y += 32) DrawTile(kTileWall, 0, y);
    for (int x = 32; x <= 736; x += 64) DrawTile(kTileTopWall, x, 0);
    for (int y = 0; y <= 568; y += 32) DrawTile(kTileWall, 768, y);
    for (int x = 0; x <= 768; x += 32) DrawTile(kTileWall, x, 568);
    platform::SetColor(200, 0, 0);
    platform::DrawText("Wave: " + std::to_string(waveIndex), 380, 10);
}

void TGame::TitleScreen() {
    // Creatures are not cleared here, because PlayMatch has already placed the new wizard and his
    // ally. The looping sounds are stopped because the last match may have ended in the middle of
    // a spell.
    effects.Clear();
    projectiles.Clear();
    bloodStains.Clear();
    platform::SetHum(false, 0);
    platform::SetFireStream(false, kWindowW / 2.0f, kWindowH / 2.0f);
    platform::SetMusic(platform::Music::Title);
    while (platform::KeyHit(platform::kKeySpace) == 0) {
        DrawTitle();
        platform::Present();
    }
    // Drops key hits gathered during the title screen; an Escape among them would otherwise end
    // the program in the first pass of the match loop.
    platform::FlushKeys();
    platform::PlaySound(platform::Sound::Start, kWindowW / 2.0f, kWindowH / 2.0f);
    platform::SetMusic(platform::Music::Play);
}

void TGame::DrawTitle() {
    DrawArena();
    platform::SetColor(255, 0, 0);
    platform::SetScale(4, 4);
    platform::DrawText("Vorrantekalmire", 160, 100);
    platform::SetScale(1.2f, 1.2f);
    platform::DrawText("... auch Magier brauchen Brot und Spiele.", 170, 155);
    // The scale stays in force for later drawing, so it has to be back at 1 before the small texts
    // and the next frame.
    platform::SetScale(1, 1);
    platform::DrawText("by Ulv", 730, 20);
    platform::DrawText("Druecke die Leertaste!", 328, 450);
}

void TGame::ResetGlobals() {
    creatures.Clear();
    effects.Clear();
    projectiles.Clear();
    bloodStains.Clear();
    bloodImage.reset();
    tiles.fill(nullptr);
    player.reset();
    running = false;
    waveStats.clear();
    waveSprites.clear();
    waveCount = 0;
    waveIndex = 0;
    nextWaveTime = 0;
}

void TGame::StartUp() {
    ResetGlobals(); // the lists empty, no wizard, no wave table
    bloodImage = platform::LoadImage("gfx\\blood.png", platform::kImageDefault);
    // The game clock reads 0 here in every run; the system's differs.
    platform::SeedRnd(platform::UptimeMillisecs());
    platform::OpenWindow(kWindowW, kWindowH);
    // Comes after ResetGlobals, which would wipe the wave table, and after the window opens, so
    // the first wave's delay starts from there.
    LoadAssets();
}

void TGame::PlayMatch() {
    creatures.Clear();
    waveIndex = 0;
    // Created before the title screen, whose arena reads the wizard's mana; a new wizard starts
    // with 0, so the title shows the plain colours.
    TCreature::Create(0, 0, 400, 300, 100, "gfx\\player", "Player", 0.0f, 1);
    TCreature::Create(1, 0, 460, 300, 100, "gfx\\skeletton", "Skeletton", 0.1f, 1);
    TitleScreen();
    running = true;
    while (running) {
        if (platform::KeyHit(platform::kKeyEscape) != 0) platform::EndProgram();
        platform::ClearFrame();
        Frame();
        platform::Present();
    }
}

void TGame::Run() {
    StartUp();
    for (;;) PlayMatch();
}
