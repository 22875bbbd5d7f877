// Shared set-up of the window tests: one real window per test process, images
// built in memory, and a read-back frame with small pixel queries.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "image.h"
#include "platform.h"

namespace wt {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);
bool Near(const Rgb& a, const Rgb& b, int tolerance = 1);

struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // inclusive; empty when x1 < x0
    bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Box& b);

// The back buffer as it is after flushing everything drawn so far.
class Shot {
public:
    Shot();
    Rgb At(int x, int y) const;
    bool Lit(int x, int y) const { return At(x, y) != Rgb{}; }
    Box LitBox() const; // bounds of every pixel that is not black
    int LitCount() const;

    static constexpr int kW = 800, kH = 600;

private:
    std::vector<uint8_t> pixels_;
};

struct Texel {
    uint8_t r, g, b, a = 255;
};

// A picture built in memory, as the loader would hand it over.
platform::ImagePtr MakeImage(int w, int h, const std::function<Texel(int x, int y)>& texel,
                             bool filtered = false, int cellW = 0, int cellH = 0,
                             int cellCount = 1);
platform::ImagePtr Solid(int w, int h, Texel t, bool filtered = false);

// The image made before the window opened, and its gpuPage at that moment.
const platform::ImagePtr& PreWindowImage();
int PreWindowGpuPage();

// Opens the window (once per process), then starts every test from a black
// frame with the default drawing state and quiet input.
class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
};

} // namespace wt
