// A touch screen through SDL's finger events: the fingers fed to the layout
// (../touch.h) in the drawable's pixels, the frame placed where the layout
// puts it, and the controls drawn beside it in the pictures of gfx/touch.png,
// scaled by whole multiples, after the game's frame.
#pragma once

#include <SDL.h>

#include <vector>

#include "../image.h"
#include "fullscreen.h"
#include "gl.h"

namespace platform::sdl {

class TouchControls : public Overlay {
public:
    // After the window's context is there. Disabled, it takes no finger and
    // draws nothing, and the window is as it was without it.
    void Init(SDL_Window* window, bool enabled);
    void Shutdown();
    bool Enabled() const { return enabled_; }

    // Before the frame's events: the screen's size and whether the title
    // waits. `pageLayout`: the page lays the canvas over the screen, so the
    // frame takes the layout's place even before the controls are shown.
    void BeforeEvents(int frameW, int frameH, bool pageLayout);
    // Finger events: true when `e` is one, and it is handled. Any other
    // device's use hides the controls.
    bool HandleEvent(const SDL_Event& e);
    // After the events: the layout's frame, and the Escape hold.
    void AfterEvents(Screen& screen);
    void OnFocusChange();
    // A context that came back: the old one's objects are gone, made anew at
    // the next draw.
    void Recreate();

    void Erase(int drawW, int drawH, bool flip) override;
    void Draw(int drawW, int drawH, bool flip) override;
    void Cleared() override;

    // For benchmarks: the time spent in Erase and Draw so far, and the frames
    // that drew the controls.
    double SpentMs() const { return spentMs_; }
    int FramesDrawn() const { return framesDrawn_; }

private:
    struct Sprite {
        int cell;
        int x, y, side; // drawable pixels, top-left
        bool operator==(const Sprite&) const = default;
    };
    std::vector<Sprite> Wanted() const; // what this frame shows
    void Publish();                     // the layout to the page, when it changed
    bool MakeGl();
    // A sprite's two triangles onto the vertices to send, flat to erase it.
    void Quad(int drawW, int drawH, bool flip, const Sprite& s, bool flat);
    void Send(); // the vertices drawn in one call

    SDL_Window* window_ = nullptr;
    bool enabled_ = false;
    bool glBroken_ = false;
    bool pageLayout_ = false;
    ImagePtr image_;
    GLuint program_ = 0, vao_ = 0, buffer_ = 0, texture_ = 0;
    std::vector<float> vertices_;
    std::vector<Sprite> drawn_;  // what the last frame drew, to erase
    std::vector<Sprite> wanted_; // what this one shows, found by Erase
    bool erased_ = false;        // Erase came first this frame
    bool kept_ = false;          // and found the picture showing it already
    std::vector<double> published_;
    double spentMs_ = 0;
    int framesDrawn_ = 0;
};

} // namespace platform::sdl
