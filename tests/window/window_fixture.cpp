// The window tests' shared set-up and pixel helpers.
#include "window_fixture.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "draw_state.h"
#include "input.h"
#include "sdl/testing.h"

namespace wt {

// Opens one window for the test process, builds images from a function called per pixel, and reads
// drawn frames back for colour queries. A test draws after WindowTest::SetUp and then constructs a
// Shot, which takes the pixels once, so later drawing needs a new Shot. LitBox and LitCount both
// go through At, where black counts as unlit. The pre-window image has to be made before
// OpenWindow and stays in file-level variables for its accessors.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

bool Near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "[" << b.x0 << ".." << b.x1 << " x " << b.y0 << ".." << b.y1 << "]";
}

Shot::Shot() : pixels_(platform::sdl::testing::ReadFramePixels()) {
    EXPECT_EQ(pixels_.size(), static_cast<size_t>(kW) * kH * 4);
    // The size check above does not stop the test, so a short read is padded with zeros, which
    // read as black, and At stays within the buffer.
    pixels_.resize(static_cast<size_t>(kW) * kH * 4);
}

Rgb Shot::At(int x, int y) const {
    // Outside the frame reads as black, hence unlit.
    if (x < 0 || y < 0 || x >= kW || y >= kH) return {};
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * kW + x) * 4];
    return {p[0], p[1], p[2]};
}

Box Shot::LitBox() const {
    // Starts inside out so the first lit pixel sets all four bounds: a lone one at (5, 7) gives
    // [5..5 x 7..7]. With none, x1 stays -1 and the default empty Box is returned, so it compares
    // equal to Box{}.
    Box b{kW, kH, -1, -1};
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            if (Lit(x, y)) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b.x1 < 0 ? Box{} : b;
}

int Shot::LitCount() const {
    int n = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) n += Lit(x, y);
    return n;
}

platform::ImagePtr MakeImage(int w, int h, const std::function<Texel(int x, int y)>& texel,
                             bool filtered, int cellW, int cellH, int cellCount) {
    auto data = std::make_shared<platform::ImageData>();
    data->file = "<test picture>";
    data->width = w;
    data->height = h;
    // A cell size of 0 makes the whole picture one cell.
    data->cellW = cellW ? cellW : w;
    data->cellH = cellH ? cellH : h;
    data->cellCount = cellCount;
    data->filtered = filtered;
    data->rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            Texel t = texel(x, y);
            // Rows run from the top without padding: at width 3, texel (1, 1) starts at byte (1 *
            // 3 + 1) * 4 = 16.
            uint8_t* p = &data->rgba[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = t.r;
            p[1] = t.g;
            p[2] = t.b;
            p[3] = t.a;
        }
    auto image = std::make_shared<platform::Image>();
    image->data = data;
    return image;
}

platform::ImagePtr Solid(int w, int h, Texel t, bool filtered) {
    return MakeImage(
        w, h, [t](int, int) { return t; }, filtered);
}

namespace {
platform::ImagePtr preWindowImage;
int preWindowGpuPage = 99;
} // namespace

const platform::ImagePtr& PreWindowImage() { return preWindowImage; }
int PreWindowGpuPage() { return preWindowGpuPage; }

void WindowTest::SetUpTestSuite() {
    // Runs for each suite, but the window outlives them.
    if (platform::sdl::testing::Window()) return;
    // Loaded while no window (and no GL context) exists yet.
    preWindowImage = MakeImage(3, 2, [](int x, int) {
        return x == 0 ? Texel{255, 0, 0} : x == 1 ? Texel{0, 255, 0} : Texel{0, 0, 255};
    });
    preWindowGpuPage = preWindowImage->data->gpuPage;
    // The final 0 keeps a driver already set in the environment.
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0); // heard by nobody, and no sound card needed
    platform::OpenWindow(800, 600);
    // Let the window system's first events (map, expose, focus) arrive now,
    // not in the middle of an input test.
    for (int i = 0; i < 5; i++) {
        SDL_Delay(10);
        platform::sdl::testing::PumpEvents();
    }
}

void WindowTest::SetUp() {
    // Pumped before the reset, so events left by the previous test are cleared with the input
    // state.
    platform::sdl::testing::PumpEvents();
    platform::input::Reset();
    platform::ResetDrawState();
    platform::ClearFrame();
}

} // namespace wt
