// The two modes of the window and the copy of the frame into the letterbox.
#include "fullscreen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

#include "x11.h"

namespace platform::sdl {
namespace {

using gl::f;

// The letterbox as a fan of two triangles, its corners from the vertex number
// in turn; the frame's texture from its first texel to its last. Mesa's
// software rasteriser takes a fan of four as one rectangle (a strip it draws
// as two triangles, the tiles along their seam through its slow path), and a
// rectangle's tile comes out the same however much of it a scissor leaves.
constexpr const char* kScaleVertexShader = R"(uniform vec4 uRect; // clip space: x0, y0, x1, y1
out vec2 vTex;
void main() {
    int i = gl_VertexID;
    vec2 corner = vec2(float((i ^ (i >> 1)) & 1), float(i >> 1));
    vTex = corner;
    gl_Position = vec4(mix(uRect.xy, uRect.zw, corner), 0.0, 1.0);
}
)";

// Nothing but the texel: on Mesa's software rasteriser a program this plain,
// drawn as a rectangle into a target without depth, runs on its fast path for
// copies (rows fetched and stretched in fixed point), several times cheaper
// than a blit into the window, which goes pixel by pixel through a shader.
constexpr const char* kScaleFragmentShader = R"(uniform sampler2D uFrame;
in vec2 vTex;
out vec4 fragColor;
void main() { fragColor = texture(uFrame, vTex); }
)";

GLuint MakeScalerProgram(std::string& error) {
    const GLuint vs = gl::CompileShader(GL_VERTEX_SHADER, kScaleVertexShader, error);
    if (!vs) return 0;
    const GLuint fs = gl::CompileShader(GL_FRAGMENT_SHADER, kScaleFragmentShader, error);
    const GLuint program = fs ? gl::LinkProgram(vs, fs, error) : 0;
    f.DeleteShader(vs);
    if (fs) f.DeleteShader(fs);
    return program;
}

} // namespace

void Screen::Init(SDL_Window* window, int frameW, int frameH) {
    window_ = window;
    frameW_ = frameW;
    frameH_ = frameH;
    fullscreen_ = coveredByHand_ = false;
    // Losing the focus in fullscreen should behave as in the window: SDL
    // would otherwise minimise the window.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Made with the renderer's programs, while the start is guarded.
    MakeScaler();
}

void Screen::Recreate() {
    target_ = picture_ = gl::Offscreen{};
    targetBroken_ = pictureBroken_ = false;
    pictureW_ = pictureH_ = 0;
    scaled_.clear();
    scaler_ = scalerVao_ = 0;
    MakeScaler();
}

void Screen::MakeScaler() {
    std::string error;
    scaler_ = MakeScalerProgram(error);
    if (!scaler_) {
        // The frame is then blitted into the letterbox, as before there was one.
        std::fprintf(stderr, "vorrantekalmire: no scaled copy for fullscreen: %s\n", error.c_str());
        return;
    }
    rectAt_ = f.GetUniformLocation(scaler_, "uRect");
    f.UseProgram(scaler_);
    f.Uniform1i(f.GetUniformLocation(scaler_, "uFrame"), 0);
    f.GenVertexArrays(1, &scalerVao_); // the corners come from the vertex number alone
}

void Screen::Shutdown() {
    gl::DeleteOffscreen(target_);
    gl::DeleteOffscreen(picture_);
    if (scalerVao_) f.DeleteVertexArrays(1, &scalerVao_);
    if (scaler_) f.DeleteProgram(scaler_);
    scaler_ = scalerVao_ = 0;
    window_ = nullptr;
}

bool Screen::IsToggleKey(const SDL_Keysym& key) {
    if (key.sym == SDLK_F11) return true;
    return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0;
}

void Screen::Toggle() {
    if (!window_) return;
    // The browser (Escape) or a window manager may have left fullscreen itself.
    fullscreen_ = coveredByHand_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    if (!fullscreen_) {
        SDL_GetWindowPosition(window_, &restoreX_, &restoreY_);
        if (x11::NoFullscreenManager(window_)) {
            if (!CoverScreen()) return;
        } else if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            std::fprintf(stderr, "vorrantekalmire: cannot go fullscreen: %s\n", SDL_GetError());
            return;
        }
        fullscreen_ = true;
        restoreWait_ = 0;
    } else if (coveredByHand_) {
        SDL_SetWindowSize(window_, frameW_, frameH_);
        SDL_SetWindowPosition(window_, restoreX_, restoreY_);
        coveredByHand_ = false;
        fullscreen_ = false;
    } else {
        SDL_SetWindowFullscreen(window_, 0);
        fullscreen_ = false;
        restoreWait_ = kRestoreWait;
    }
}

bool Screen::CoverScreen() {
    // Nobody would make the window fullscreen (bare X, a kiosk), and SDL
    // would take it as done: the window takes the screen's place itself, as
    // it gives it back on the way out.
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) != 0) {
        std::fprintf(stderr, "vorrantekalmire: cannot go fullscreen: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetWindowPosition(window_, screen.x, screen.y);
    SDL_SetWindowSize(window_, screen.w, screen.h);
    SDL_RaiseWindow(window_);
    coveredByHand_ = true;
    return true;
}

void Screen::RestoreIfNeeded() {
    if (restoreWait_ == 0 || --restoreWait_ > 0) return;
    // A window manager gives the window back its size and place by itself;
    // without one nothing does, and the window would keep the screen's size.
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w == frameW_ && h == frameH_) return;
    SDL_SetWindowSize(window_, frameW_, frameH_);
    SDL_SetWindowPosition(window_, restoreX_, restoreY_);
}

bool Screen::EnsureTarget() {
    if (target_.fbo) return true;
    if (targetBroken_) return false;
    if (gl::MakeOffscreen(frameW_, frameH_, 0, target_)) {
        // Sampled at the letterbox's edges, where a tap may reach past the last texel.
        f.BindTexture(GL_TEXTURE_2D, target_.colour);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        f.BindTexture(GL_TEXTURE_2D, 0);
        filter_ = GL_NEAREST;
        return true;
    }
    // The frame is then drawn unscaled into the screen's corner, as in the window.
    std::fprintf(stderr, "vorrantekalmire: no offscreen frame to scale onto the screen\n");
    targetBroken_ = true;
    return false;
}

GLuint Screen::BeginFrame() {
    RestoreIfNeeded();
    SDL_GL_GetDrawableSize(window_, &drawW_, &drawH_);
    SDL_GetWindowSize(window_, &windowW_, &windowH_);
    // SDL takes the size it asked a window manager for as granted; the frame
    // is drawn for the size the window really has, so that a manager that
    // refuses, or has not yet done it, costs no picture.
    if ((fullscreen_ || restoreWait_ > 0) && x11::ServerSize(window_, drawW_, drawH_)) {
        windowW_ = drawW_;
        windowH_ = drawH_;
    }
    // A window of another size than the frame's is a page's canvas of the
    // screen's own pixels, which the frame fills as the page's layout expects.
    const bool covering =
        coveredByHand_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    box_ = FitFrame(drawW_, drawH_, frameW_, frameH_, covering ? kWholeShare : 1.0);
    const bool placed = placed_ && !covering && placed_->w > 0 && placed_->h > 0;
    if (placed) box_ = *placed_;
    // Only a drawable of the frame's own size takes the frame straight into
    // the back buffer; any other is drawn offscreen and copied, so the
    // rasteriser never shades more than the frame's pixels.
    offscreen_ = (placed || !(drawW_ == frameW_ && drawH_ == frameH_)) && EnsureTarget();
    const GLuint target = offscreen_ ? target_.fbo : 0;
    f.BindFramebuffer(GL_FRAMEBUFFER, target);
    if (offscreen_)
        f.Viewport(0, 0, frameW_, frameH_);
    else
        f.Viewport(0, 0, drawW_, drawH_);
    return target;
}

bool Screen::EnsurePicture() {
    if (!scaler_ || pictureBroken_) return false;
    if (picture_.fbo && pictureW_ == drawW_ && pictureH_ == drawH_) {
        const Letterbox& b = pictureBox_;
        if (b.x == box_.x && b.y == box_.y && b.w == box_.w && b.h == box_.h) return true;
        // The frame moved (a touch layout came or went): the bars anew.
        pictureBox_ = box_;
        f.BindFramebuffer(GL_FRAMEBUFFER, picture_.fbo);
        f.Clear(GL_COLOR_BUFFER_BIT);
        scaled_.clear();
        if (overlay_) overlay_->Cleared();
        return true;
    }
    gl::DeleteOffscreen(picture_);
    scaled_.clear();
    // A picture of its own rather than the window, whose back buffer is
    // undefined after a swap: it keeps the bars between frames.
    if (!gl::MakeOffscreen(drawW_, drawH_, 0, picture_)) {
        std::fprintf(stderr, "vorrantekalmire: no picture of the screen's size to scale into\n");
        pictureBroken_ = true;
        return false;
    }
    pictureW_ = drawW_;
    pictureH_ = drawH_;
    pictureBox_ = box_;
    // The bars, once: only the letterbox is drawn into it from now on, and
    // the picture, unlike the window's back buffer, keeps what it holds.
    f.BindFramebuffer(GL_FRAMEBUFFER, picture_.fbo);
    f.Clear(GL_COLOR_BUFFER_BIT);
    if (overlay_) overlay_->Cleared();
    return true;
}

void Screen::ScaleIntoPicture() {
    f.BindFramebuffer(GL_FRAMEBUFFER, picture_.fbo);
    f.Viewport(0, 0, drawW_, drawH_);
    f.UseProgram(scaler_);
    // The letterbox in clip space, GL's rows from the bottom. Where the window
    // keeps its rows the other way up (gl::kWindowRowsTopFirst), the picture
    // is drawn upside down, so that copying it in is a plain memory copy.
    const float x0 = 2.0f * static_cast<float>(box_.x) / static_cast<float>(drawW_) - 1.0f;
    const float x1 = 2.0f * static_cast<float>(box_.x + box_.w) / static_cast<float>(drawW_) - 1.0f;
    const float top = 1.0f - 2.0f * static_cast<float>(box_.y) / static_cast<float>(drawH_);
    const float bottom =
        1.0f - 2.0f * static_cast<float>(box_.y + box_.h) / static_cast<float>(drawH_);
    if (gl::kWindowRowsTopFirst)
        f.Uniform4f(rectAt_, x0, -bottom, x1, -top);
    else
        f.Uniform4f(rectAt_, x0, bottom, x1, top);
    f.ActiveTexture(GL_TEXTURE0);
    f.BindTexture(GL_TEXTURE_2D, target_.colour);
    // Whole multiples stay crisp; any other scale is filtered, so that no
    // frame pixel is drawn wider than its neighbours and nothing shimmers as
    // it moves.
    if (const GLint filter = box_.whole ? GL_NEAREST : GL_LINEAR; filter != filter_) {
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        filter_ = filter;
    }
    f.BindVertexArray(scalerVao_);
    // Filtering a frame onto a large screen is the dearest thing a frame costs
    // a software rasteriser, and most of the arena stands still: the tiles
    // that show only unchanged blocks keep what they were given last time.
    if (FindChangedTiles()) {
        const int cols = TileCols(), rows = TileRows();
        tilesScaled_ = 0;
        f.Enable(GL_SCISSOR_TEST);
        for (int ty = 0; ty < rows; ty++)
            for (int tx = 0; tx < cols; tx++) {
                if (!tiles_[static_cast<size_t>(ty * cols + tx)]) continue;
                const int first = tx;
                while (tx + 1 < cols && tiles_[static_cast<size_t>(ty * cols + tx + 1)]) tx++;
                f.Scissor(first * kTile, ty * kTile, (tx + 1 - first) * kTile, kTile);
                f.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
                tilesScaled_ += tx + 1 - first;
            }
        f.Disable(GL_SCISSOR_TEST);
    } else {
        f.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
        tilesScaled_ = -1;
    }
    if (content_)
        scaled_ = content_->hashes;
    else
        scaled_.clear();
}

bool Screen::FindChangedTiles() {
    // The touch controls erase themselves from the picture, the frame too.
    if (!content_ || overlay_ || scaled_.empty() || scaled_.size() != content_->hashes.size())
        return false;
    const int cols = TileCols(), rows = TileRows();
    tiles_.assign(static_cast<size_t>(cols) * rows, 0);
    // The letterbox in the picture's GL coordinates, rows from the bottom
    // unless the picture is drawn upside down (see ScaleIntoPicture).
    const bool flip = gl::kWindowRowsTopFirst;
    const int gx0 = box_.x, gy0 = flip ? box_.y : drawH_ - box_.y - box_.h;
    const int gx1 = gx0 + box_.w, gy1 = gy0 + box_.h;
    const double sx = static_cast<double>(frameW_) / box_.w;
    const double sy = static_cast<double>(frameH_) / box_.h;
    // The frame's columns (or rows) whose texels the pixel centres from `a`
    // to `b` (in frame pixels) sample, nearest or bilinear, one to spare on
    // each side for the rounding.
    auto span = [](double a, double b, int last, int& lo, int& hi) {
        lo = std::clamp(static_cast<int>(std::floor(std::min(a, b) - 0.5)) - 1, 0, last);
        hi = std::clamp(static_cast<int>(std::floor(std::max(a, b) - 0.5)) + 2, 0, last);
    };
    // A picture row's centre in frame rows from the frame's top.
    auto frameRow = [&](int y) { return flip ? (y + 0.5 - gy0) * sy : (gy1 - (y + 0.5)) * sy; };
    constexpr int kBlock = FrameContent::kBlock;
    const int blockCols = content_->cols;
    const std::vector<uint64_t>& now = content_->hashes;
    bool kept = false;
    for (int ty = 0; ty < rows; ty++)
        for (int tx = 0; tx < cols; tx++) {
            const int x0 = std::max(tx * kTile, gx0), x1 = std::min(tx * kTile + kTile, gx1);
            const int y0 = std::max(ty * kTile, gy0), y1 = std::min(ty * kTile + kTile, gy1);
            if (x0 >= x1 || y0 >= y1) continue;
            int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
            span((x0 + 0.5 - gx0) * sx, (x1 - 0.5 - gx0) * sx, frameW_ - 1, c0, c1);
            span(frameRow(y0), frameRow(y1 - 1), frameH_ - 1, r0, r1);
            bool changed = false;
            for (int by = r0 / kBlock; by <= r1 / kBlock && !changed; by++)
                for (int bx = c0 / kBlock; bx <= c1 / kBlock && !changed; bx++) {
                    const size_t b = static_cast<size_t>(by * blockCols + bx);
                    changed = now[b] != scaled_[b];
                }
            tiles_[static_cast<size_t>(ty * cols + tx)] = changed;
            kept = kept || !changed;
        }
    return kept; // else one draw of the whole, as after any change of picture
}

std::vector<uint8_t> Screen::ReadPicture() {
    if (!picture_.fbo || !offscreen_) return {};
    const size_t row = static_cast<size_t>(drawW_) * 4;
    std::vector<uint8_t> gl(row * drawH_), topDown(row * drawH_);
    f.BindFramebuffer(GL_READ_FRAMEBUFFER, picture_.fbo);
    f.ReadPixels(0, 0, drawW_, drawH_, GL_RGBA, GL_UNSIGNED_BYTE, gl.data());
    f.BindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
    for (int y = 0; y < drawH_; y++) {
        const int from = gl::kWindowRowsTopFirst ? y : drawH_ - 1 - y;
        std::copy_n(gl.begin() + static_cast<ptrdiff_t>(row * from), row,
                    topDown.begin() + static_cast<ptrdiff_t>(row * y));
    }
    return topDown;
}

void Screen::EndFrame() {
    if (!offscreen_) return;
    if (EnsurePicture()) {
        if (overlay_) {
            f.BindFramebuffer(GL_FRAMEBUFFER, picture_.fbo);
            f.Viewport(0, 0, drawW_, drawH_);
            overlay_->Erase(drawW_, drawH_, gl::kWindowRowsTopFirst);
        }
        ScaleIntoPicture();
        if (overlay_) overlay_->Draw(drawW_, drawH_, gl::kWindowRowsTopFirst);
        f.BindFramebuffer(GL_READ_FRAMEBUFFER, picture_.fbo);
        f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        const bool flip = gl::kWindowRowsTopFirst;
        f.BlitFramebuffer(0, 0, drawW_, drawH_, 0, flip ? drawH_ : 0, drawW_, flip ? 0 : drawH_,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        f.BindFramebuffer(GL_READ_FRAMEBUFFER, target_.fbo);
        f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        f.Clear(GL_COLOR_BUFFER_BIT); // the bars
        // GL counts rows from the bottom.
        const GLint y0 = drawH_ - box_.y - box_.h;
        f.BlitFramebuffer(0, 0, frameW_, frameH_, box_.x, y0, box_.x + box_.w, y0 + box_.h,
                          GL_COLOR_BUFFER_BIT, box_.whole ? GL_NEAREST : GL_LINEAR);
        if (overlay_ && !gl::kWindowRowsTopFirst) {
            // Straight into the window, whose bars were just cleared.
            f.BindFramebuffer(GL_FRAMEBUFFER, 0);
            f.Viewport(0, 0, drawW_, drawH_);
            overlay_->Draw(drawW_, drawH_, false);
        }
    }
    f.BindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
}

FramePoint Screen::MapPointer(int x, int y) const {
    return platform::MapPointer(box_, windowW_, windowH_, drawW_, drawH_, x, y);
}

} // namespace platform::sdl
