// SDL's fingers onto the touch layout, and the controls drawn onto the screen.
#include "touch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "../input.h"
#include "../platform.h"
#include "../touch.h"
#include "target.h"

namespace platform::sdl {
namespace {

using gl::f;

constexpr const char* kImage = "gfx\\touch.png";
constexpr int kCell = 16; // pixels, a side of the picture's cells
enum Cell { kButton, kButtonPressed, kFirstSign, kEscapeSign = kFirstSign + 6, kBase, kKnob };
constexpr int kCells = kKnob + 1;

// One cell of the picture onto a square of the screen, its texels whole;
// or a flat colour where uFlat is opaque (erasing what was drawn before).
constexpr const char* kVertexShader = R"(uniform vec4 uRect; // clip space: x0, y0, x1, y1
uniform vec4 uTex;  // texture space: u0, v0, u1, v1
out vec2 vTex;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vTex = mix(uTex.xy, uTex.zw, corner);
    gl_Position = vec4(mix(uRect.xy, uRect.zw, corner), 0.0, 1.0);
}
)";
constexpr const char* kFragmentShader = R"(uniform sampler2D uImage;
uniform vec4 uFlat;
in vec2 vTex;
out vec4 fragColor;
void main() {
    if (uFlat.a > 0.5) {
        fragColor = vec4(uFlat.rgb, 1.0);
        return;
    }
    vec4 t = texture(uImage, vTex);
    if (t.a < 0.5) discard;
    fragColor = vec4(t.rgb, 1.0);
}
)";

} // namespace

void TouchControls::Init(SDL_Window* window, bool enabled) {
    window_ = window;
    enabled_ = enabled;
    if (!enabled_) return;
    // A missing picture says so once, and leaves the fingers working.
    image_ = LoadImageStrip(kImage, kCell, kCell, 0, kCells, kImageMasked);
}

void TouchControls::Shutdown() {
    if (texture_) f.DeleteTextures(1, &texture_);
    if (vao_) f.DeleteVertexArrays(1, &vao_);
    if (program_) f.DeleteProgram(program_);
    texture_ = vao_ = program_ = 0;
    drawn_.clear();
    image_.reset();
    touch::Reset();
    window_ = nullptr;
}

void TouchControls::BeforeEvents(int frameW, int frameH, bool pageLayout) {
    if (!enabled_ || !window_) return;
    pageLayout_ = pageLayout;
    int windowW = 0, windowH = 0, drawW = 0, drawH = 0;
    SDL_GetWindowSize(window_, &windowW, &windowH);
    SDL_GL_GetDrawableSize(window_, &drawW, &drawH);
    const double density = windowW > 0 ? static_cast<double>(drawW) / windowW : 1;
    touch::SetScreen(drawW, drawH, density, frameW, frameH);
    touch::SetTitle(input::TakePolled(kKeySpace));
}

bool TouchControls::HandleEvent(const SDL_Event& e) {
    if (!enabled_) return false;
    switch (e.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        const touch::Layout& l = touch::CurrentLayout();
        const double x = static_cast<double>(e.tfinger.x) * l.screenW;
        const double y = static_cast<double>(e.tfinger.y) * l.screenH;
        const auto id = static_cast<int64_t>(e.tfinger.fingerId);
        if (e.type == SDL_FINGERDOWN) {
            touch::Down(id, x, y);
        } else if (e.type == SDL_FINGERMOTION) {
            touch::Move(id, x, y);
        } else if (target::FingerCancelled(e.tfinger.fingerId)) {
            touch::Cancel(id);
        } else {
            touch::Move(id, x, y);
            touch::Up(id);
        }
        return true;
    }
    case SDL_KEYDOWN:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_CONTROLLERBUTTONDOWN:
        touch::OtherDeviceUsed();
        return false;
    case SDL_MOUSEMOTION:
        if (target::FollowsMotion(e.motion)) touch::OtherDeviceUsed();
        return false;
    default:
        return false;
    }
}

void TouchControls::AfterEvents(Screen& screen) {
    if (!enabled_) return;
    touch::Frame(Millisecs());
    Publish();
    if (touch::Shown() || pageLayout_)
        screen.Place(&touch::CurrentLayout().frame);
    else
        screen.Place(nullptr);
}

void TouchControls::OnFocusChange() {
    if (enabled_) touch::ReleaseAll();
}

void TouchControls::Publish() {
    const touch::Layout& l = touch::CurrentLayout();
    const double d = l.density;
    std::vector<double> n = {touch::Shown() ? 1.0 : 0.0, d};
    auto rect = [&](double x, double y, double w, double h) {
        for (double v : {x, y, w, h}) n.push_back(v / d);
    };
    rect(l.frame.x, l.frame.y, l.frame.w, l.frame.h);
    rect(l.zone.x, l.zone.y, l.zone.w, l.zone.h);
    rect(l.waveCounter.x, l.waveCounter.y, l.waveCounter.w, l.waveCounter.h);
    for (const touch::Rect& b : l.buttons) rect(b.x, b.y, b.w, b.h);
    n.push_back(l.stickRadius / d);
    if (n == published_) return;
    published_ = n;
    target::PublishTouchLayout(n.data(), static_cast<int>(n.size()));
}

void TouchControls::Recreate() {
    program_ = vao_ = texture_ = 0;
    glBroken_ = false;
    drawn_.clear();
}

bool TouchControls::MakeGl() {
    if (program_) return true;
    if (glBroken_ || !image_ || !image_->data) return false;
    std::string error;
    const GLuint vs = gl::CompileShader(GL_VERTEX_SHADER, kVertexShader, error);
    const GLuint fs = vs ? gl::CompileShader(GL_FRAGMENT_SHADER, kFragmentShader, error) : 0;
    const GLuint program = fs ? gl::LinkProgram(vs, fs, error) : 0;
    if (vs) f.DeleteShader(vs);
    if (fs) f.DeleteShader(fs);
    if (!program) {
        std::fprintf(stderr, "vorrantekalmire: no touch controls drawn: %s\n", error.c_str());
        glBroken_ = true;
        return false;
    }
    program_ = program;
    rectAt_ = f.GetUniformLocation(program_, "uRect");
    texAt_ = f.GetUniformLocation(program_, "uTex");
    flatAt_ = f.GetUniformLocation(program_, "uFlat");
    f.UseProgram(program_);
    f.Uniform1i(f.GetUniformLocation(program_, "uImage"), 0);
    f.GenVertexArrays(1, &vao_);
    const ImageData& d = *image_->data;
    f.GenTextures(1, &texture_);
    f.BindTexture(GL_TEXTURE_2D, texture_);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    f.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, d.width, d.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 d.rgba.data());
    f.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return true;
}

void TouchControls::Quad(int drawW, int drawH, bool flip, int x, int y, int side, int cell) {
    const float x0 = 2.0f * static_cast<float>(x) / static_cast<float>(drawW) - 1.0f;
    const float x1 = 2.0f * static_cast<float>(x + side) / static_cast<float>(drawW) - 1.0f;
    float top = 1.0f - 2.0f * static_cast<float>(y) / static_cast<float>(drawH);
    float bottom = 1.0f - 2.0f * static_cast<float>(y + side) / static_cast<float>(drawH);
    if (flip) {
        top = -top;
        bottom = -bottom;
    }
    f.Uniform4f(rectAt_, x0, bottom, x1, top);
    if (cell >= 0) {
        const float u0 = static_cast<float>(cell) / kCells,
                    u1 = static_cast<float>(cell + 1) / kCells;
        f.Uniform4f(texAt_, u0, 1.0f, u1, 0.0f); // rows top first in the texture
        f.Uniform4f(flatAt_, 0, 0, 0, 0);
    } else {
        f.Uniform4f(flatAt_, 0, 0, 0, 1);
    }
    f.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

namespace {
// Adds the time from its making to its end to `ms`.
struct Spent {
    double& ms;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~Spent() {
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
    }
};
} // namespace

void TouchControls::Erase(int drawW, int drawH, bool flip) {
    if (drawn_.empty() || !MakeGl()) return;
    const Spent spent{spentMs_};
    f.Disable(GL_DEPTH_TEST);
    f.UseProgram(program_);
    f.BindVertexArray(vao_);
    for (const Sprite& s : drawn_) Quad(drawW, drawH, flip, s.x, s.y, s.side, -1);
    f.Enable(GL_DEPTH_TEST);
    drawn_.clear();
}

void TouchControls::Draw(int drawW, int drawH, bool flip) {
    drawn_.clear();
    if (!enabled_ || !touch::Shown() || !MakeGl()) return;
    const Spent spent{spentMs_};
    framesDrawn_++;
    const touch::Layout& l = touch::CurrentLayout();
    // Whole multiples of the cells, centred in their places.
    auto place = [&](int cell, double cx, double cy, double size) {
        const int k = std::max(1, static_cast<int>(size / kCell));
        const int side = k * kCell;
        drawn_.push_back({cell, static_cast<int>(std::lround(cx - side / 2.0)),
                          static_cast<int>(std::lround(cy - side / 2.0)), side});
    };
    for (int i = 0; i < touch::kControlCount; i++) {
        const touch::Rect& b = l.buttons[i];
        const double cx = b.x + b.w / 2.0, cy = b.y + b.h / 2.0;
        place(touch::Pressed(static_cast<touch::Control>(i)) ? kButtonPressed : kButton, cx, cy,
              b.w);
        place(i == touch::kEscape ? kEscapeSign : kFirstSign + i, cx, cy, b.w);
    }
    if (const touch::Stick s = touch::CurrentStick(); s.active) {
        place(kBase, s.baseX, s.baseY, 2 * l.stickRadius + kCell);
        place(kKnob, s.knobX, s.knobY, 2 * l.stickRadius + kCell);
    }
    f.Disable(GL_DEPTH_TEST);
    f.UseProgram(program_);
    f.BindVertexArray(vao_);
    f.ActiveTexture(GL_TEXTURE0);
    f.BindTexture(GL_TEXTURE_2D, texture_);
    for (const Sprite& s : drawn_) Quad(drawW, drawH, flip, s.x, s.y, s.side, s.cell);
    f.Enable(GL_DEPTH_TEST);
}

} // namespace platform::sdl
