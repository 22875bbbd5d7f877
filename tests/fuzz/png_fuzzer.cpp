// libFuzzer target for the PNG loader: the bytes after a two-byte layout
// selector go through the decoder the game uses, then through the cutting into
// cells and the RGBA conversion, checked against a small oracle; and through the
// strip loader itself, from a file, which must agree.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "image.h"
#include "layout.h"

namespace {

namespace fs = std::filesystem;

fs::path base;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "oracle: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

// What MakeImageData must make of pixel i of a decoded picture.
void ExpectedPixel(const platform::DecodedPng& png, size_t i, bool masked, uint8_t out[4]) {
    const uint8_t* p = &png.pixels[i * png.channels];
    switch (png.channels) {
    case 1:
        out[0] = out[1] = out[2] = p[0], out[3] = 255;
        break;
    case 2:
        out[0] = out[1] = out[2] = p[0], out[3] = p[1];
        break;
    case 3:
        out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255;
        break;
    default:
        out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = p[3];
    }
    if (masked && (png.channels == 1 || png.channels == 3) && !out[0] && !out[1] && !out[2])
        out[3] = 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Memory-backed where there is such a place: the file is rewritten every
    // run. VK_FUZZ_SCRATCH names a parent that the caller cleans up even after
    // a crash, which skips our own clean-up.
    const char* scratch = std::getenv("VK_FUZZ_SCRATCH");
    std::string dir = scratch ? scratch : fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string tmpl = dir + "/vk-png-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) Fail("no scratch directory");
    base = tmpl;
    fs::create_directory(base / "gfx");
    platform::SetBaseDirectory(base);
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(base, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int flags = 0;
    const platform::CellLayout layout = fuzz::Layout(data[0], data[1], &flags);
    const uint8_t* bytes = data + 2;
    const size_t n = size - 2;

    platform::DecodedPng png;
    std::string error;
    const bool decoded = platform::DecodePngMemory(bytes, n, png, error);
    if (!decoded) {
        Check(!error.empty(), "a failure without a reason");
        Check(png.pixels.empty() && png.width == 0, "a failure that leaves pixels");
    } else {
        Check(png.width >= 1 && png.height >= 1, "an empty picture");
        Check(png.width <= platform::kMaxImageSide && png.height <= platform::kMaxImageSide,
              "a side over the limit");
        Check(size_t(png.width) * png.height * 4 <= platform::kMaxImageRgbaBytes,
              "more RGBA than the limit");
        Check(png.channels >= 1 && png.channels <= 4, "a channel count out of range");
        Check(png.pixels.size() == size_t(png.width) * png.height * png.channels,
              "pixels that do not fill the picture");
    }

    std::shared_ptr<platform::ImageData> image;
    if (decoded) {
        const platform::DecodedPng kept = png;
        std::string reason;
        image = platform::MakeImageData(png, layout, flags, reason);
        const int cellW = layout.whole ? kept.width : layout.cellW;
        const int cellH = layout.whole ? kept.height : layout.cellH;
        const int64_t cells = int64_t{kept.width / cellW} * (kept.height / cellH);
        const int64_t asked = int64_t{layout.firstCell} + layout.cellCount;
        Check((image != nullptr) == (asked <= cells), "cells accepted or refused wrongly");
        Check(image || !reason.empty(), "a refusal without a reason");
        if (image) {
            const platform::ImageData& d = *image;
            Check(d.cellW == cellW && d.cellH == cellH, "wrong cell size");
            Check(d.cellCount == layout.cellCount || layout.whole, "wrong cell count");
            for (int f = 0; f < d.cellCount; f++) {
                Check(d.CellX(f) >= 0 && d.CellX(f) + d.cellW <= d.width,
                      "a cell beyond the right");
                Check(d.CellY(f) >= 0 && d.CellY(f) + d.cellH <= d.height,
                      "a cell below the bottom");
            }
            Check(d.rgba.size() == size_t(d.width) * d.height * 4, "RGBA of the wrong size");
            const bool masked = (flags & platform::kImageMasked) != 0;
            for (size_t i = 0; i < size_t(d.width) * d.height; i++) {
                uint8_t want[4];
                ExpectedPixel(kept, i, masked, want);
                for (int c = 0; c < 4; c++)
                    Check(d.rgba[i * 4 + c] == want[c], "a pixel converted wrongly");
            }
        }
    }

    // The loader as the game calls it, from a file: it must come to the same.
    {
        std::ofstream(base / "gfx/f.png", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
    }
    platform::ClearImageCache();
    platform::ImagePtr loaded =
        layout.whole ? platform::LoadImage("gfx\\f.png", flags)
                     : platform::LoadImageStrip("gfx\\f.png", layout.cellW, layout.cellH,
                                                layout.firstCell, layout.cellCount, flags);
    Check((loaded != nullptr) == (image != nullptr), "the file loader disagrees");
    if (loaded) Check(loaded->data->rgba == image->rgba, "the file loader's pixels differ");
    platform::ClearImageCache();
    return 0;
}
