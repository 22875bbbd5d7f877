// The one contract between the game and the machine: window, drawing, images,
// input, sound, clock and random numbers. Two implementations exist, the real one over
// SDL2 + OpenGL (sdl/) and the headless twin for tests (headless/); the
// executable links one of them. No SDL or GL type ever crosses this header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// ---- Images -------------------------------------------------------------

// Decoded pixels and their cell layout, shared by every load of the same file
// with the same layout and flags. Defined in image.h; the game never looks inside.
struct ImageData;

// One holder's view of a loaded image: the shared pixels plus its own handle.
// Every creature, missile and effect owns one; dropping it drops only the view.
struct Image {
    std::shared_ptr<const ImageData> data;
    float handleX = 0; // pixels from the cell's top-left corner
    float handleY = 0;
};
using ImagePtr = std::shared_ptr<Image>;

constexpr int kImageMasked = 1;   // without alpha, exact black is transparent
constexpr int kImageFiltered = 2; // bilinear sampling, else nearest
constexpr int kImageDefault = -1; // means masked | filtered

// Paths are relative to the program's directory, use '\' or '/' between parts,
// and match directory names without regard to letter case. A missing or broken
// file gives null and one line on stderr, once per file.
ImagePtr LoadImage(const std::string& path, int flags);
ImagePtr LoadImageStrip(const std::string& path, int cellW, int cellH, int firstCell, int cellCount,
                        int flags);
void MidHandle(const ImagePtr& image);  // handle to (cellW / 2, cellH / 2)
int ImageWidth(const ImagePtr& image);  // cell width, 0 for null
int ImageHeight(const ImagePtr& image); // cell height, 0 for null

// ---- Window and frame ---------------------------------------------------

// Opens the 800x600 window with its GL context and starts the frame pacing.
// When that is impossible: one line on stderr and exit status 1.
void OpenWindow(int width, int height);
void ClearFrame();              // to black
void Present();                 // pacing, swap, then pump events into the input state
[[noreturn]] void EndProgram(); // close the window, exit status 0

// ---- Drawing state and primitives ---------------------------------------

void SetColor(int r, int g, int b); // each clamped to 0..255
void SetScale(float sx, float sy);  // about the drawing point
void SetRotation(float degrees);    // positive turns clockwise on screen
void DrawImage(const ImagePtr& image, float x, float y, int frame);
void DrawRect(float x, float y, float w, float h);        // negative sizes extend backwards
void DrawText(const std::string& text, float x, float y); // 8x16 cells, codes 32..127

// ---- Input --------------------------------------------------------------

// Key codes are Windows virtual-key codes: letters their upper-case ASCII,
// main-keyboard digits their ASCII, space 32, Escape 27.
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kMouseLeft = 1;
constexpr int kMouseRight = 2;
constexpr int kMouseMiddle = 3;

int KeyHit(int key);   // presses since the last query of this key; resets it
bool KeyDown(int key); // held now
void FlushKeys();      // forget hits and held keys; a held key reads up until pressed again
int MouseX();
int MouseY();
bool MouseDown(int button);

// ---- Sound --------------------------------------------------------------

// The game says what happened and where; the platform decides how it sounds,
// how many copies may play and whether anything is heard at all (no device,
// a missing file, muted). Nothing flows back, and no call touches Rand.
enum class Sound {
    Ice,
    Blast,
    Stain, // a blood stain exploded
    Heal,
    Summon, // a summoning begun
    Risen,  // a skeleton risen when the summoning ends
    Fizzle, // a spell that could not be cast
    HitIce,
    HitFire,
    Melee,
    DieZombie,
    DieTroll,
    DieDaemon,
    DieSkeleton,
    Hurt, // the wizard struck
    DieWizard,
    Wave,
    WaveLast,
    Start, // leaving the title screen
};
constexpr int kSoundCount = static_cast<int>(Sound::Start) + 1;

enum class Music { None, Title, Play };

// (x, y) is the source in frame pixels; x places it between the speakers.
void PlaySound(Sound sound, float x, float y);
// Said every frame of play: the crackle sounds while missiles flow, from (x, y),
// and fades out once the game says they have stopped.
void SetFireStream(bool flowing, float x, float y);
// Said every frame of play: the hum sounds while the wizard channels, its
// pitch following `level` (0 no mana .. 1 full).
void SetHum(bool channelling, float level);
void SetMusic(Music which);

// ---- Clock and random numbers -------------------------------------------

// The game clock: milliseconds since program start, wrapping past 2^31. Compare
// two readings only through their difference.
int32_t Millisecs();
// How far `later` is past `earlier`, right across the wrap (negative if before).
inline int32_t ClockDiff(int32_t later, int32_t earlier) {
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}
inline int32_t ClockAdd(int32_t time, int32_t ms) {
    return static_cast<int32_t>(static_cast<uint32_t>(time) + static_cast<uint32_t>(ms));
}
// Milliseconds since the system started: what the one seeding at start-up reads.
// Unlike the game clock it differs from run to run; the headless twin's is fixed.
int32_t UptimeMillisecs();
void SeedRnd(int32_t seed);
int32_t Rand(int32_t lo, int32_t hi); // uniform over the inclusive range, same on every platform

} // namespace platform
