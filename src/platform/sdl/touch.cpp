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

// Turns finger events into calls on the touch layout, and draws the buttons and the stick as
// textured squares over the window. BeforeEvents gives the layout its sizes, HandleEvent feeds it
// the fingers, and AfterEvents publishes the result and places the frame. Erase decides whether
// the squares already on the screen can stay, and leaves that in kept_, erased_ and wanted_ for
// the Draw that follows. drawn_ carries the list of squares from one frame to the next. GL objects
// are made at the first drawing that needs them.
constexpr const char* kImage = "gfx\\touch.png";
constexpr int kCell = 16; // pixels, a side of the picture's cells
// The values are positions in the picture's single row, counted from the left: signs start at 2,
// the escape sign is 8, the base 9 and the knob 10, which makes kCells 11. Quad divides by kCells,
// so the picture and this list must change together.
enum Cell { kButton, kButtonPressed, kFirstSign, kEscapeSign = kFirstSign + 6, kBase, kKnob };
constexpr int kCells = kKnob + 1;

// The controls' squares in one draw: each a cell of the picture, its texels
// whole, or flat black where aFlat is set (erasing what was drawn before).
constexpr const char* kVertexShader = R"(layout(location = 0) in vec2 aPos; // clip space
layout(location = 1) in vec2 aTex;
layout(location = 2) in float aFlat;
out vec2 vTex;
out float vFlat;
void main() {
    vTex = aTex;
    vFlat = aFlat;
    gl_Position = vec4(aPos, 0.0, 1.0);
}
)";
// Texels with alpha under 0.5 are dropped and the rest come out opaque, so the squares need no
// blending.
constexpr const char* kFragmentShader = R"(uniform sampler2D uImage;
in vec2 vTex;
in float vFlat;
out vec4 fragColor;
void main() {
    if (vFlat > 0.5) {
        fragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec4 t = texture(uImage, vTex);
    if (t.a < 0.5) discard;
    fragColor = vec4(t.rgb, 1.0);
}
)";
constexpr int kFloats = 5; // a vertex's: x, y, u, v, flat

} // namespace

void TouchControls::Init(SDL_Window* window, bool enabled) {
    window_ = window;
    enabled_ = enabled;
    if (!enabled_) return;
    // A missing picture says so once, and leaves the fingers working.
    image_ = LoadImageStrip(kImage, kCell, kCell, 0, kCells, kImageMasked);
}

// The GL context must still be current, as the names are deleted in it. They are zeroed
// afterwards, so a second call deletes nothing.
void TouchControls::Shutdown() {
    if (texture_) f.DeleteTextures(1, &texture_);
    if (buffer_) f.DeleteBuffers(1, &buffer_);
    if (vao_) f.DeleteVertexArrays(1, &vao_);
    if (program_) f.DeleteProgram(program_);
    texture_ = vao_ = buffer_ = program_ = 0;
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
    // Drawable pixels per window unit: a drawable 1600 wide in a window 800 wide gives 2. A window
    // of no width gives 1 instead of a division by zero.
    const double density = windowW > 0 ? static_cast<double>(drawW) / windowW : 1;
    touch::SetScreen(drawW, drawH, density, frameW, frameH);
    touch::SetTitle(input::TakePolled(kKeySpace));
}

// True means the event was a finger's and is used up. Keys, buttons and the mouse are only noted
// as another device in use, and return false so that the caller still handles them.
bool TouchControls::HandleEvent(const SDL_Event& e) {
    if (!enabled_) return false;
    switch (e.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        const touch::Layout& l = touch::CurrentLayout();
        // SDL gives finger positions as fractions of the window, so 0.5 on a screen 1600 wide
        // becomes 800.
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
            // The finger may lift at a place no motion event reported, so it is moved there before
            // it is released.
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

// A finger lifted while the focus is elsewhere may not be reported here, and its control would
// stay held.
void TouchControls::OnFocusChange() {
    if (enabled_) touch::ReleaseAll();
}

// The order is fixed for the reader: shown flag, density, frame, zone, wave counter, the buttons,
// stick radius. Lengths are divided by the density, so 320 pixels at density 2 go out as 160. A
// list equal to the last one sent is not sent again.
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

// The old names belonged to a context that is gone, so they are forgotten, not deleted: in the new
// context the same numbers could name other objects. A failed shader gets another try, and nothing
// counts as drawn.
void TouchControls::Recreate() {
    program_ = vao_ = buffer_ = texture_ = 0;
    glBroken_ = false;
    drawn_.clear();
}

// program_ stands for the whole set: once it is nonzero, the array, buffer and texture exist too.
// A failed build sets glBroken_, so the message is printed once and not every frame.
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
    f.UseProgram(program_);
    f.Uniform1i(f.GetUniformLocation(program_, "uImage"), 0);
    f.GenVertexArrays(1, &vao_);
    f.BindVertexArray(vao_);
    f.GenBuffers(1, &buffer_);
    f.BindBuffer(GL_ARRAY_BUFFER, buffer_);
    // Five floats make 20 bytes a vertex, with the position at byte 0, the texture place at 8 and
    // the flat mark at 16. Quad must write them in this order.
    constexpr GLsizei kStride = kFloats * sizeof(float);
    for (GLuint at = 0; at < 3; at++) f.EnableVertexAttribArray(at);
    f.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kStride, nullptr);
    f.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    f.VertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<const void*>(4 * sizeof(float)));
    f.BindVertexArray(0);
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

// Adds two triangles to vertices_ for a square given in pixels from the top left. With drawW 800,
// a square at x 0 and side 80 runs from -1 to -0.8 in clip space. Flipping negates only the
// heights; the texture corners stay with theirs, so the picture is mirrored along with its place.
void TouchControls::Quad(int drawW, int drawH, bool flip, const Sprite& s, bool flat) {
    const float x0 = 2.0f * static_cast<float>(s.x) / static_cast<float>(drawW) - 1.0f;
    const float x1 = 2.0f * static_cast<float>(s.x + s.side) / static_cast<float>(drawW) - 1.0f;
    float top = 1.0f - 2.0f * static_cast<float>(s.y) / static_cast<float>(drawH);
    float bottom = 1.0f - 2.0f * static_cast<float>(s.y + s.side) / static_cast<float>(drawH);
    if (flip) {
        top = -top;
        bottom = -bottom;
    }
    // Rows top first in the texture.
    const float u0 = static_cast<float>(s.cell) / kCells,
                u1 = static_cast<float>(s.cell + 1) / kCells;
    const float k = flat ? 1.0f : 0.0f;
    const float corners[6][4] = {{x0, top, u0, 0}, {x1, top, u1, 0},    {x0, bottom, u0, 1},
                                 {x1, top, u1, 0}, {x1, bottom, u1, 1}, {x0, bottom, u0, 1}};
    for (const auto& c : corners) vertices_.insert(vertices_.end(), {c[0], c[1], c[2], c[3], k});
}

// Draws all queued squares in one call and empties the queue. Each square is 30 floats, so two
// give 60 / 5 = 12 vertices. MakeGl must have succeeded first.
void TouchControls::Send() {
    if (vertices_.empty()) return;
    f.UseProgram(program_);
    f.BindVertexArray(vao_);
    f.ActiveTexture(GL_TEXTURE0);
    f.BindTexture(GL_TEXTURE_2D, texture_);
    f.BindBuffer(GL_ARRAY_BUFFER, buffer_);
    f.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(float)),
                 vertices_.data(), GL_STREAM_DRAW);
    f.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size() / kFloats));
    f.BindVertexArray(0);
    vertices_.clear();
}

namespace {
// Adds the time from its making to its end to `ms`.
struct Spent {
    // A reference, so the time lands in the caller's counter at any return. It measures the calls
    // on this thread, not the GPU's work.
    double& ms;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~Spent() {
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
    }
};
} // namespace

// The list's order is the painting order: a sign comes after its button and the knob after its
// base, or they would be covered.
std::vector<TouchControls::Sprite> TouchControls::Wanted() const {
    std::vector<Sprite> out;
    if (!enabled_ || !touch::Shown()) return out;
    const touch::Layout& l = touch::CurrentLayout();
    // Whole multiples of the cells, centred in their places.
    auto place = [&](int cell, double cx, double cy, double size) {
        // A size of 50 holds three whole cells, so the side is 48; anything under 16 still gets
        // one cell.
        const int k = std::max(1, static_cast<int>(size / kCell));
        const int side = k * kCell;
        out.push_back({cell, static_cast<int>(std::lround(cx - side / 2.0)),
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
    return out;
}

void TouchControls::Erase(int drawW, int drawH, bool flip) {
    const Spent spent{spentMs_};
    // The picture keeps what was drawn beside the frame: the same again
    // beside it is left as it is. Over the frame, the frame's pixels came anew.
    const Letterbox& frame = touch::CurrentLayout().frame;
    wanted_ = Wanted();
    erased_ = true;
    // Squares can stay only if the list is unchanged and none overlaps the frame. Touching edges
    // do not count: a square at x 84 with side 16 ends at 100, beside a frame that starts there.
    kept_ = !drawn_.empty() && wanted_ == drawn_ &&
            std::none_of(drawn_.begin(), drawn_.end(), [&](const Sprite& s) {
                return s.x < frame.x + frame.w && frame.x < s.x + s.side &&
                       s.y < frame.y + frame.h && frame.y < s.y + s.side;
            });
    if (kept_ || drawn_.empty() || !MakeGl()) return;
    for (const Sprite& s : drawn_) Quad(drawW, drawH, flip, s, true);
    Send();
    drawn_.clear();
}

// For when the window itself was cleared: without this, the next Erase could take the vanished
// squares as still there and keep them.
void TouchControls::Cleared() { drawn_.clear(); }

void TouchControls::Draw(int drawW, int drawH, bool flip) {
    const Spent spent{spentMs_};
    if (enabled_ && touch::Shown()) framesDrawn_++;
    // The flags hold for one Draw only. Left set, they would make a later Draw without an Erase
    // skip its work or take an outdated list.
    const bool kept = kept_, erased = erased_;
    kept_ = erased_ = false;
    if (kept) return;
    // Straight into the window, whose bars were cleared, no erasing came first.
    drawn_ = erased ? std::move(wanted_) : Wanted();
    wanted_.clear();
    if (drawn_.empty() || !MakeGl()) return;
    for (const Sprite& s : drawn_) Quad(drawW, drawH, flip, s, false);
    Send();
}

} // namespace platform::sdl
