// Fullscreen on demand. The game always draws its 800x600 frame; in the window
// it goes straight into the back buffer, on a screen of any other size into an
// offscreen target of the frame's size, scaled into the letterbox at present.
// The pointer comes back through the same letterbox.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "../letterbox.h"
#include "gl.h"
#include "renderer.h"

namespace platform::sdl {

// What is drawn beside the frame onto the screen's picture, in its pixels,
// rows the other way up when `flip`: first what it drew last time is erased,
// before the frame is copied in, then it draws anew.
class Overlay {
public:
    virtual void Erase(int drawW, int drawH, bool flip) = 0;
    virtual void Draw(int drawW, int drawH, bool flip) = 0;
    // The picture it erases from and draws into was cleared: nothing of its own is left there.
    virtual void Cleared() = 0;

protected:
    ~Overlay() = default;
};

class Screen {
public:
    void Init(SDL_Window* window, int frameW, int frameH);
    void Shutdown();
    // After the context was lost and a new one took its place: forgets the old
    // objects, which died with it, and makes the scaler again. The mode stays.
    void Recreate();

    // F11 and Alt+Enter: the keys that switch modes and are no game keys.
    static bool IsToggleKey(const SDL_Keysym& key);
    void Toggle(); // the window <-> desktop fullscreen

    // The framebuffer the next frame is drawn into, chosen from the drawable's
    // size; binds it and sets the viewport. Called when the window opens and
    // after every swap.
    GLuint BeginFrame();
    // Before the swap: an offscreen frame into the letterbox, bars black.
    void EndFrame();

    // Where the frame goes on a screen of the page's own (not fullscreen):
    // a touch layout's place, or null for the centre. Kept by pointer, read
    // at every BeginFrame.
    void Place(const Letterbox* box) { placed_ = box; }
    void SetOverlay(Overlay* overlay) { overlay_ = overlay; }
    // What the frame holds, block by block, read at every EndFrame: only the
    // tiles of the screen whose blocks changed are scaled again. Kept by pointer.
    void Follow(const FrameContent* content) { content_ = content; }
    // Testing: the screen's picture as RGBA, top row first (empty when there is
    // none), and the tiles scaled into it at the last EndFrame, -1 for all.
    std::vector<uint8_t> ReadPicture();
    int TilesScaledLastFrame() const { return tilesScaled_; }
    void ForgetScaledFrame() { scaled_.clear(); }

    // A pointer position in window coordinates to frame pixels.
    FramePoint MapPointer(int x, int y) const;

    bool Fullscreen() const { return fullscreen_; }
    int DrawableW() const { return drawW_; }
    int DrawableH() const { return drawH_; }
    const Letterbox& Box() const { return box_; }

private:
    void MakeScaler();
    bool EnsureTarget();
    bool EnsurePicture();
    void ScaleIntoPicture();
    // Marks in tiles_ the tiles whose frame blocks changed since the last
    // scale; false when every tile is to be scaled.
    bool FindChangedTiles();
    // A side of the tiles that the picture is scaled by: Mesa's software
    // rasteriser shades a rectangle in tiles of this size, each alike however
    // much of the rectangle a scissor on their edges leaves, so that a tile
    // scaled alone gets the very pixels it gets with the rest.
    static constexpr int kTile = 64;
    int TileCols() const { return (drawW_ + kTile - 1) / kTile; }
    int TileRows() const { return (drawH_ + kTile - 1) / kTile; }
    bool CoverScreen();
    void RestoreIfNeeded();

    static constexpr int kRestoreWait = 10; // frames for a window manager to restore the window

    SDL_Window* window_ = nullptr;
    int frameW_ = 0, frameH_ = 0;
    int drawW_ = 0, drawH_ = 0;     // the drawable, pixels
    int windowW_ = 0, windowH_ = 0; // the window, SDL's units
    int restoreX_ = 0, restoreY_ = 0;
    bool fullscreen_ = false;
    bool coveredByHand_ = false; // with no window manager to do it
    bool offscreen_ = false;
    bool targetBroken_ = false;
    int restoreWait_ = 0; // frames left before the window is restored by hand
    Letterbox box_;
    const Letterbox* placed_ = nullptr;
    Overlay* overlay_ = nullptr;
    Letterbox pictureBox_; // where the frame was copied into the picture last
    gl::Offscreen target_;
    // The scaled copy: a program that draws the frame into the letterbox of
    // the screen's picture, which the window takes as a plain copy.
    GLuint scaler_ = 0, scalerVao_ = 0;
    GLint rectAt_ = -1;
    GLint filter_ = 0; // the frame's sampling now, GL_NEAREST or GL_LINEAR
    gl::Offscreen picture_;
    int pictureW_ = 0, pictureH_ = 0;
    bool pictureBroken_ = false;
    const FrameContent* content_ = nullptr;
    std::vector<uint64_t> scaled_; // the content the picture shows; empty: unknown
    std::vector<uint8_t> tiles_;   // per tile of the picture: to be scaled again
    int tilesScaled_ = -1;
};

} // namespace platform::sdl
