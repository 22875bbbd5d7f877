// Image loading on PNG files that the tests write themselves with libpng: the
// reduction to RGBA8, masking, cells of a strip, broken files, game paths and
// the shared cache.
#include <grp.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "headless.h"
#include "image.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A picture as the PNG file stores it: one value per sample, row by row.
struct PngShape {
    // A default PngShape is a single 8-bit RGB pixel without interlacing, so a test sets just the
    // fields it is about. Its samples start empty and must be filled before Encode.
    int width = 1, height = 1;
    int colorType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool interlaced = false;
    // Values are unpacked whatever the depth: a 4-bit sample still takes one entry here, and
    // Encode does the packing. The length must be width x samples per pixel x height.
    std::vector<unsigned> samples;
    std::vector<png_color> palette;
    // It may be shorter than the palette; entries past its end are opaque. With {0, 128} and four
    // colours the alphas are 0, 128, 255 and 255.
    Bytes paletteAlpha; // tRNS of a palette picture
};

// Grey and palette pictures both fall to the default: one grey level or one palette index per
// pixel.
int SamplesPerPixel(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// The write callback that EncodeRows gives libpng. The I/O pointer is the output vector handed to
// png_set_write_fn, and libpng calls this many times with successive pieces, so each must be
// appended in order.
void AppendBytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// No object with a destructor lives in this frame, so libpng's longjmp is safe.
bool EncodeRows(const PngShape* shape, const uint8_t* packed, size_t rowBytes, Bytes* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 when the jump point is set and non-zero when a later libpng call fails and
    // jumps back here. It must come before the writing calls, since a failure without a jump point
    // would end the process.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendBytes, nullptr);
    png_set_IHDR(png, info, shape->width, shape->height, shape->depth, shape->colorType,
                 shape->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette goes in before the transparency, because the tRNS entries refer to palette
    // entries.
    if (!shape->palette.empty())
        png_set_PLTE(png, info, shape->palette.data(), static_cast<int>(shape->palette.size()));
    if (!shape->paletteAlpha.empty())
        png_set_tRNS(png, info, shape->paletteAlpha.data(),
                     static_cast<int>(shape->paletteAlpha.size()), nullptr);
    png_write_info(png, info);
    // This gives 7 passes for Adam7 and 1 otherwise. The loop hands over every full row in each
    // pass, and libpng picks the pixels that belong to that pass.
    int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; pass++)
        for (int y = 0; y < shape->height; y++) png_write_row(png, packed + y * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Packs the samples into rows as PNG wants them, then has EncodeRows write the file into memory.
// The expectations here don't stop the test: after a failed encode the caller still gets whatever
// bytes were written.
Bytes Encode(const PngShape& shape) {
    size_t perRow = size_t(shape.width) * SamplesPerPixel(shape.colorType);
    // Rows are rounded up to whole bytes: three 4-bit samples are 12 bits, and (12 + 7) / 8 gives
    // 2 bytes.
    size_t rowBytes = (perRow * shape.depth + 7) / 8;
    // The zero fill matters, as samples below 8 bits are ORed into their bytes and padding bits at
    // a row's end stay 0.
    Bytes packed(rowBytes * shape.height);
    EXPECT_EQ(shape.samples.size(), perRow * shape.height);
    for (size_t i = 0; i < shape.samples.size(); i++) {
        uint8_t* row = &packed[(i / perRow) * rowBytes];
        size_t s = i % perRow;
        unsigned v = shape.samples[i];
        // PNG stores 16-bit samples high byte first: 0x12ff becomes 0x12, 0xff.
        if (shape.depth == 16) {
            row[2 * s] = static_cast<uint8_t>(v >> 8);
            row[2 * s + 1] = static_cast<uint8_t>(v);
        } else if (shape.depth == 8) {
            row[s] = static_cast<uint8_t>(v);
        } else {
            // Samples smaller than a byte fill it from the high bits down. At depth 4, sample 0 is
            // shifted by 8 - 4 - 0 = 4 and sample 1 by 8 - 4 - 4 = 0, so {0, 5, 15} packs to 0x05,
            // 0xf0.
            size_t bit = s * shape.depth;
            row[bit / 8] |= static_cast<uint8_t>(v << (8 - shape.depth - bit % 8));
        }
    }
    Bytes out;
    EXPECT_TRUE(EncodeRows(&shape, packed.data(), rowBytes, &out));
    return out;
}

// Rewrites every chunk's CRC, so that a forged field reaches the decoder's checks.
void FixCrcs(Bytes& png) {
    // Chunks start after the 8-byte signature, and each has 12 bytes besides its data: length,
    // type and CRC. The loop condition keeps those 12 within the buffer, so the subtraction below
    // can't wrap.
    for (size_t at = 8; at + 12 <= png.size();) {
        size_t length =
            (size_t(png[at]) << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        // A length that runs past the end leaves no way to find the next chunk, so this chunk and
        // whatever follows it keep their old CRCs.
        if (length > png.size() - at - 12) return;
        // The CRC covers the type and the data but not the length field, hence the start at offset
        // 4 and the 4 extra bytes.
        uLong crc = crc32(0, png.data() + at + 4, static_cast<uInt>(length + 4));
        for (int i = 0; i < 4; i++)
            png[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += length + 12;
    }
}

// An 8-bit RGB picture without interlacing. Callers may pass no samples and append them
// afterwards, as long as the count is right by the time Encode runs.
PngShape Rgb(int w, int h, std::vector<unsigned> samples) {
    PngShape s;
    s.width = w;
    s.height = h;
    s.samples = std::move(samples);
    return s;
}

// Gives each test an empty base directory of its own with a gfx folder, so that game paths resolve
// to files the test wrote. The base directory and the image cache are process-wide, which is why
// both are put back in order after each test.
class ImageTest : public testing::Test {
protected:
    void SetUp() override {
        platform::headless::Reset(); // also forgets the image cache
        previousBase = platform::BaseDirectory();
        // The random number keeps test processes running at the same time apart; the test name
        // tells whose directory was left behind after a crash.
        dir = fs::path(testing::TempDir()) /
              ("vk_image_" + std::to_string(std::random_device{}()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "gfx");
        platform::SetBaseDirectory(dir);
    }
    void TearDown() override {
        // Pictures and remembered failures belong to the directory about to vanish, so they are
        // dropped before another test can be served from them.
        platform::ClearImageCache();
        platform::SetBaseDirectory(previousBase);
        fs::remove_all(dir);
    }
    // Creates missing parent directories first. The stream is a temporary, closed at the end of
    // its statement, so the file is complete when this returns. Empty bytes give an empty file,
    // not a missing one.
    void Write(const std::string& relative, const Bytes& bytes) {
        fs::create_directories((dir / relative).parent_path());
        std::ofstream(dir / relative, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    fs::path dir, previousBase;
};

// ---- Reduction to RGBA8 and masking ----------------------------------------

struct DecodeCase {
    const char* name;
    PngShape shape;
    int flags;
    Bytes rgba; // every pixel, as loaded
};

TEST_F(ImageTest, ReducesEveryKindToRgba8) {
    // Four-bit grey is scaled to the full range, not merely copied: 5 of 15 becomes 5 * 17 = 85,
    // and 15 becomes 255.
    PngShape grey4{3, 1, PNG_COLOR_TYPE_GRAY, 4, false, {0, 5, 15}, {}, {}};
    PngShape greyAlpha{2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {100, 50, 0, 255}, {}, {}};
    // The last colour is black with no tRNS entry. It must stay opaque though the load is masked,
    // since a picture that brings its own transparency is not masked by colour.
    PngShape palette{4,
                     1,
                     PNG_COLOR_TYPE_PALETTE,
                     2,
                     false,
                     {0, 1, 2, 3},
                     {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}},
                     {0, 128}};
    // The low bytes are chosen to expose rounding: 0x00ff must load as 0 and not 1, while 0x0100
    // loads as 1.
    PngShape rgb16{2,  1, PNG_COLOR_TYPE_RGB, 16, false, {0x12ff, 0x00ff, 0xffff, 0, 0, 0x0100},
                   {}, {}};
    // Pure black, black with one step of red, black with one step of blue, and an ordinary colour.
    // Masking may clear the first alone; the same samples are also loaded without masking.
    std::vector<unsigned> dark = {0, 0, 0, 1, 0, 0, 0, 0, 1, 10, 20, 30};
    PngShape rgba{3,  1,     PNG_COLOR_TYPE_RGB_ALPHA,
                  8,  false, {0, 0, 0, 255, 10, 20, 30, 77, 0, 0, 0, 0},
                  {}, {}};
    const DecodeCase cases[] = {
        {"grey 8-bit, masked: exact black only",
         {2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {0, 1}, {}, {}},
         platform::kImageMasked,
         {0, 0, 0, 0, 1, 1, 1, 255}},
        {"grey 4-bit expands", grey4, 0, {0, 0, 0, 255, 85, 85, 85, 255, 255, 255, 255, 255}},
        {"grey+alpha keeps its alpha when masked",
         greyAlpha,
         platform::kImageMasked,
         {100, 100, 100, 50, 0, 0, 0, 255}},
        {"palette tRNS becomes alpha, mask leaves it",
         palette,
         platform::kImageMasked,
         {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255, 0, 0, 0, 255}},
        {"16-bit keeps the high byte", rgb16, 0, {0x12, 0x00, 0xff, 255, 0, 0, 1, 255}},
        {"RGB masked: near-black stays",
         Rgb(4, 1, dark),
         platform::kImageMasked,
         {0, 0, 0, 0, 1, 0, 0, 255, 0, 0, 1, 255, 10, 20, 30, 255}},
        {"RGB unmasked keeps black",
         Rgb(4, 1, dark),
         platform::kImageFiltered,
         {0, 0, 0, 255, 1, 0, 0, 255, 0, 0, 1, 255, 10, 20, 30, 255}},
        {"RGBA default flags keep alpha",
         rgba,
         platform::kImageDefault,
         {0, 0, 0, 255, 10, 20, 30, 77, 0, 0, 0, 0}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file name per case, so that the cache can't answer with the picture of an earlier
        // one.
        std::string name = "gfx/case" + std::to_string(n++) + ".png";
        Write(name, Encode(c.shape));
        auto image = platform::LoadImage(name, c.flags);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->data->width, c.shape.width);
        EXPECT_EQ(image->data->height, c.shape.height);
        EXPECT_EQ(platform::ImageWidth(image), c.shape.width);
        EXPECT_EQ(platform::ImageHeight(image), c.shape.height);
        EXPECT_EQ(image->data->rgba, c.rgba);
    }
}

// A 9 x 7 picture is large enough for all seven Adam7 passes to hold pixels, so a pass left out or
// put in the wrong place changes the result.
TEST_F(ImageTest, InterlacedPictureComesOutInPlace) {
    PngShape shape = Rgb(9, 7, {});
    Bytes expected;
    for (int y = 0; y < shape.height; y++)
        for (int x = 0; x < shape.width; x++) {
            // Blue is the pixel's index, 0 to 62, so no two pixels are alike. The largest red and
            // green values, 160 and 180, still fit 8 bits.
            unsigned px[3] = {unsigned(x * 20), unsigned(y * 30), unsigned(x + 9 * y)};
            shape.samples.insert(shape.samples.end(), px, px + 3);
            expected.insert(expected.end(), {uint8_t(px[0]), uint8_t(px[1]), uint8_t(px[2]), 255});
        }
    shape.interlaced = true;
    Write("gfx/adam7.png", Encode(shape));
    auto image = platform::LoadImage("gfx\\adam7.png", 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->data->rgba, expected);
}

// Filtering follows bit value 2 of the flags: 2 and 3 have it, 0 and 1 don't. The same file is
// loaded with each set of flags, so an image cached under other flags must not be handed back.
TEST_F(ImageTest, FilteredFlag) {
    const struct {
        int flags;
        bool filtered;
    } cases[] = {{platform::kImageDefault, true}, {0, false}, {1, false}, {2, true}, {3, true}};
    Write("gfx/a.png", Encode(Rgb(1, 1, {1, 2, 3})));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        auto image = platform::LoadImage("gfx\\a.png", c.flags);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->data->filtered, c.filtered);
    }
}

TEST_F(ImageTest, DecoderWarningsStayOffStderr) {
    // A damaged ancillary chunk is only a warning: the picture loads, silently.
    Bytes bytes = Encode(Rgb(1, 1, {1, 2, 3}));
    // In file order: data length 4, the type, the four data bytes, and a CRC that doesn't match
    // them.
    const Bytes text = {0, 0, 0, 4, 't', 'E', 'X', 't', 'k', 0, 'h', 'i', 0xde, 0xad, 0xbe, 0xef};
    // IHDR ends at byte 33: the 8-byte signature, then 13 data bytes with 12 bytes of length, type
    // and CRC.
    bytes.insert(bytes.begin() + 33, text.begin(), text.end()); // right after IHDR
    Write("gfx/warn.png", bytes);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(platform::LoadImage("gfx\\warn.png", 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ---- Strips -----------------------------------------------------------------

// 3 columns and 2 rows of 4x2 cells, plus a spare column and row that make no
// whole cell. Red holds the cell index, 200 outside the cells.
PngShape CellPicture() {
    PngShape shape = Rgb(14, 5, {});
    for (int y = 0; y < shape.height; y++)
        for (int x = 0; x < shape.width; x++) {
            // Cells count across and then down: pixel (9, 2) gives (2 / 2) * 3 + 9 / 4 = 5, the
            // last cell. Columns 12 and 13 and row 4 get 200.
            unsigned cell = (x < 12 && y < 4) ? unsigned((y / 2) * 3 + x / 4) : 200;
            shape.samples.insert(shape.samples.end(), {cell, unsigned(x), unsigned(y)});
        }
    return shape;
}

TEST_F(ImageTest, StripCellsRunAcrossThenDown) {
    Write("gfx/strip.png", Encode(CellPicture()));
    // Starting at cell 1 and taking 5 uses the picture up to its last cell, the exact limit. Frame
    // 0 is then picture cell 1 at (4, 0), and frame 2 is cell 3, the first of the second row.
    auto strip = platform::LoadImageStrip("gfx\\strip.png", 4, 2, 1, 5, 0);
    ASSERT_TRUE(strip);
    const platform::ImageData& d = *strip->data;
    EXPECT_EQ(platform::ImageWidth(strip), 4);
    EXPECT_EQ(platform::ImageHeight(strip), 2);
    EXPECT_EQ(d.cellCount, 5);
    const struct { int frame, x, y; } cells[] = {{0, 4, 0}, {1, 8, 0}, {2, 0, 2}, {4, 8, 2}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(d.CellX(c.frame), c.x);
        EXPECT_EQ(d.CellY(c.frame), c.y);
        // The pixels there belong to picture cell firstCell + frame, corner to corner.
        for (int corner : {0, 1}) {
            // Corner 0 is the cell's top left pixel and corner 1 its bottom right, 3 across and 1
            // down in a 4 x 2 cell. Reading both shows that the whole cell lies where CellX and
            // CellY say.
            int px = c.x + corner * 3, py = c.y + corner;
            EXPECT_EQ(d.rgba[(size_t(py) * d.width + px) * 4], 1 + c.frame);
        }
    }
}

// ---- Failures ---------------------------------------------------------------

struct FailureCase {
    const char* name;
    std::string file; // under the base directory
    Bytes bytes;      // file contents; empty means no file
    // The four cell numbers below are used only when this is set; LoadImage cases leave them at 0.
    bool strip;       // else LoadImage
    int cellW, cellH, first, count;
    std::string reason; // part of the stderr line
};

// Counts occurrences of `part` that don't overlap, which equals lines when `part` is a newline.
// `part` must not be empty, or the search would never move on.
int CountLines(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) n++;
    return n;
}

// Each case is loaded twice with a single line expected on stderr, so the second load must fail
// from memory without reporting again. The line must name the file exactly once.
TEST_F(ImageTest, FailuresGiveNullAndOneLineNamingFileAndReason) {
    Bytes good = Encode(CellPicture());
    Bytes truncated(good.begin(), good.begin() + good.size() * 2 / 3);
    Bytes badCrc = good;
    // The CRC sits at 8 (signature) + 8 (length and type) + 13 (data) = 29. IHDR's fields stay
    // intact, so nothing but the checksum is wrong.
    badCrc[29] ^= 0x01; // the IHDR CRC
    Bytes huge = Encode(Rgb(1, 1, {1, 2, 3}));
    // Overwrites width (offset 16) and height (offset 20), high byte first. The CRCs are then
    // repaired, since otherwise the load would fail on the checksum and never reach the size
    // checks. 100000 is over the side limit; 1024 is within it, but the few bytes of pixel data
    // can't fill it.
    auto setSize = [](Bytes b, uint32_t side) {
        for (int field : {16, 20})
            for (int i = 0; i < 4; i++) b[field + i] = static_cast<uint8_t>(side >> (24 - 8 * i));
        FixCrcs(b);
        return b;
    };
    const FailureCase cases[] = {
        {"too few cells", "gfx/few.png", good, true, 4, 2, 2, 5, "fewer than"},
        {"zero cell width", "gfx/zw.png", good, true, 0, 2, 0, 1, "nonsensical"},
        {"negative cell height", "gfx/nh.png", good, true, 4, -2, 0, 1, "nonsensical"},
        {"zero count", "gfx/zc.png", good, true, 4, 2, 0, 0, "nonsensical"},
        {"negative first cell", "gfx/nf.png", good, true, 4, 2, -1, 1, "nonsensical"},
        {"truncated", "gfx/cut.png", truncated, false, 0, 0, 0, 0, "truncated"},
        {"bad CRC", "gfx/crc.png", badCrc, false, 0, 0, 0, 0, "CRC"},
        {"100000 per side", "gfx/huge.png", setSize(huge, 100000), false, 0, 0, 0, 0, "exceeds"},
        {"1024 per side in a tiny file", "gfx/forged.png", setSize(huge, 1024), false, 0, 0, 0, 0,
         "impossible"},
        {"not a PNG", "gfx/text.png", Bytes{'h', 'e', 'l', 'l', 'o'}, false, 0, 0, 0, 0,
         "not a PNG"},
        {"missing", "gfx/missing.png", {}, false, 0, 0, 0, 0, "not found"},
        {"missing directory", "nodir/missing.png", {}, false, 0, 0, 0, 0, "no directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The two "missing" cases have no bytes, so nothing is written and, for the second, no
        // directory is made either.
        if (!c.bytes.empty()) Write(c.file, c.bytes);
        std::string gamePath = c.file;
        std::replace(gamePath.begin(), gamePath.end(), '/', '\\');
        testing::internal::CaptureStderr();
        for (int i = 0; i < 2; i++) {
            auto image =
                c.strip ? platform::LoadImageStrip(gamePath, c.cellW, c.cellH, c.first, c.count, 0)
                        : platform::LoadImage(gamePath, 0);
            EXPECT_FALSE(image);
        }
        std::string err = testing::internal::GetCapturedStderr();
        std::string base = fs::path(c.file).filename().string();
        EXPECT_EQ(CountLines(err, "\n"), 1) << err;
        EXPECT_EQ(CountLines(err, base), 1) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
}

TEST_F(ImageTest, FileOverTheSizeCapIsRefusedUnread) {
    Write("gfx/big.png", Encode(Rgb(1, 1, {1, 2, 3})));
    // One byte past the cap. The start of the file is still a complete valid PNG, so its size is
    // the only reason to refuse it.
    fs::resize_file(dir / "gfx/big.png", platform::kMaxImageFileBytes + 1); // sparse, cheap
    testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::LoadImage("gfx\\big.png", 0));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("larger than the limit"), std::string::npos) << err;
}

TEST_F(ImageTest, FailureIsRememberedNotRetried) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::LoadImage("gfx\\late.png", 0));
    Write("gfx/late.png", Encode(Rgb(1, 1, {1, 2, 3}))); // appears after the first try
    // Stands for a draw loop asking for the same picture every frame: it neither prints again nor
    // notices the new file.
    for (int frame = 0; frame < 100; frame++) EXPECT_FALSE(platform::LoadImage("gfx\\late.png", 0));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountLines(err, "\n"), 1) << err;
    // Clearing drops remembered failures along with pictures, so the next load goes back to the
    // disk.
    platform::ClearImageCache();
    EXPECT_TRUE(platform::LoadImage("gfx\\late.png", 0));
}

// Cut and bit-flipped versions of a valid file (with and without repaired CRCs,
// so forged fields reach the parser) must fail cleanly or decode consistently.
TEST_F(ImageTest, SurvivesDamagedInput) {
    // This small picture combines a palette, transparency, 4-bit samples and interlacing, so
    // damage can land in many different parts of the decoder.
    PngShape shape{5,  3, PNG_COLOR_TYPE_PALETTE, 4, true, {}, {{1, 2, 3}, {0, 0, 0}, {9, 9, 9}},
                   {7}};
    for (int i = 0; i < 15; i++) shape.samples.push_back(i % 3);
    Bytes good = Encode(shape);
    // Either outcome is accepted, as some damage still leaves a decodable file. Success must give
    // a pixel buffer that matches the reported size and channels exactly, and failure must give a
    // reason.
    auto check = [](const Bytes& b) {
        platform::DecodedPng out;
        std::string error;
        if (platform::DecodePngMemory(b.data(), b.size(), out, error)) {
            EXPECT_GE(out.channels, 1);
            EXPECT_LE(out.channels, 4);
            EXPECT_EQ(out.pixels.size(), size_t(out.width) * out.height * out.channels);
        } else {
            EXPECT_FALSE(error.empty());
        }
    };
    // Every proper prefix, from no bytes at all to one byte short of the whole file.
    for (size_t n = 0; n < good.size(); n++) check(Bytes(good.begin(), good.begin() + n));
    for (size_t at = 0; at < good.size(); at++)
        for (uint8_t flip : {0x01, 0x80, 0xff}) {
            Bytes b = good;
            b[at] ^= flip;
            check(b);
            // The first check mostly meets the stale CRC. With the checksums repaired, the changed
            // field itself has to be dealt with. A flipped length can stop the repair early.
            FixCrcs(b);
            check(b);
        }
}

// ---- Hostile files ----------------------------------------------------------

// A chunk of `type` whose length field says `length` while only `data`
// follows, with a correct CRC over what is there.
Bytes Chunk(const char* type, uint32_t length, const Bytes& data) {
    // Four bytes of length, four of type, the data, four of CRC. The space follows the real data,
    // whatever the length field will claim.
    Bytes chunk(8 + data.size() + 4);
    for (int i = 0; i < 4; i++) {
        chunk[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
        chunk[4 + i] = static_cast<uint8_t>(type[i]);
    }
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    // The length isn't part of the checksum, so a false length still goes with a correct CRC.
    uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(4 + data.size()));
    for (int i = 0; i < 4; i++)
        chunk[8 + data.size() + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return chunk;
}

// `bytes` with `chunks` right after IHDR.
Bytes AfterHeader(Bytes bytes, const Bytes& chunks) {
    bytes.insert(bytes.begin() + 33, chunks.begin(), chunks.end());
    return bytes;
}

Bytes WithChunk(const Bytes& bytes, const char* type, uint32_t length, const Bytes& data) {
    return AfterHeader(bytes, Chunk(type, length, data));
}

// A small valid file whose one chunk declares gigabytes: refused from the
// declaration, before libpng gets to allocate for it (it used to take 2 GB).
TEST_F(ImageTest, ChunkLongerThanTheFileIsRefusedBeforeDecoding) {
    const Bytes good = Encode(CellPicture());
    const Bytes text = {'k', 0, 'v', 'a', 'l', 'u', 'e'};
    const struct {
        const char* type;
        // The last case is one above the largest 31-bit value; it shows that the field is read as
        // unsigned.
        uint32_t length;
    } cases[] = {
        {"tEXt", 0x7fffffff}, {"zTXt", 0x7ffffff0}, {"iTXt", 0x10000000}, {"sPLT", 0x7fffffff},
        {"iCCP", 0x7fffffff}, {"vpAg", 0x7fffffff}, {"IDAT", 0x7fffffff}, {"tEXt", 0x80000000},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.length));
        const std::string name = "gfx/long" + std::to_string(n++) + ".png";
        Write(name, WithChunk(good, c.type, c.length, text));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(platform::LoadImageStrip(name, 4, 2, 0, 6, 0));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(CountLines(err, "\n"), 1) << err;
        EXPECT_NE(err.find(fs::path(name).filename().string()), std::string::npos) << err;
        // The message must give the declared length in decimal: 0x80000000 has to appear as
        // 2147483648, not as a negative number.
        EXPECT_NE(err.find(std::string("'") + c.type + "' declares " + std::to_string(c.length)),
                  std::string::npos)
            << err;
    }
}

// Chunks the game has no use for are passed over, however large or many.
TEST_F(ImageTest, AncillaryChunksAreSkipped) {
    const Bytes good = Encode(CellPicture());
    Bytes bigText = {'k', 0};
    bigText.resize(9'000'000, 'x'); // beyond libpng's own 8 MB limit on a chunk
    Bytes many;
    // Here the declared length matches the data, so these chunks are well formed and only their
    // number is unusual.
    const Bytes one = Chunk("tEXt", 3, Bytes{'k', 0, 'v'});
    for (int i = 0; i < 2000; i++) many.insert(many.end(), one.begin(), one.end());
    Bytes damagedText = WithChunk(good, "zTXt", 4, Bytes{'k', 0, 0, 0xff}); // not deflate
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"one 9 MB tEXt", WithChunk(good, "tEXt", uint32_t(bigText.size()), bigText)},
        {"2000 tEXt chunks", AfterHeader(good, many)},
        {"an unknown ancillary chunk", WithChunk(good, "vpAg", 3, Bytes{1, 2, 3})},
        {"a zTXt that does not inflate", damagedText},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "gfx/aux" + std::to_string(n++) + ".png";
        Write(name, c.bytes);
        testing::internal::CaptureStderr();
        auto strip = platform::LoadImageStrip(name, 4, 2, 0, 6, 0);
        // Skipping must also be silent: even the text that can't be inflated gives no warning.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(strip);
        EXPECT_EQ(strip->data->rgba[0], 0); // cell 0's red, as without the chunk
        // Byte 16 is the red of pixel 4, the first pixel of cell 1, so the cells are still in
        // place.
        EXPECT_EQ(strip->data->rgba[4 * 4], 1);
    }
}

// Limits from what the game can use: 4096 a side and 16 MiB of RGBA. Real
// files, not forged headers, so each is refused for its size alone.
TEST_F(ImageTest, PicturesBeyondTheLimitsAreRefused) {
    // One bit per sample and all of them 1, so even the largest picture packs into a small file
    // and the file size cap plays no part.
    auto grey1 = [](int w, int h) {
        return PngShape{
            w, h, PNG_COLOR_TYPE_GRAY, 1, false, std::vector<unsigned>(size_t(w) * h, 1), {}, {}};
    };
    // At 4 bytes a pixel, 4096 x 1024 is 16,777,216 bytes, exactly 16 MiB, and must load. 2048 x
    // 2049 is one row of 8192 bytes more, with both sides well within 4096.
    const struct {
        const char* name;
        PngShape shape;
        const char* reason; // empty: loads
    } cases[] = {
        {"4096 x 1024, exactly 16 MiB", grey1(4096, 1024), ""},
        {"4097 wide", grey1(4097, 1), "exceeds the limit of 4096"},
        {"4097 high", grey1(1, 4097), "exceeds the limit of 4096"},
        {"2048 x 2049, a row over 16 MiB", grey1(2048, 2049), "more than the limit of 16 MiB"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "gfx/size" + std::to_string(n++) + ".png";
        Write(name, Encode(c.shape));
        testing::internal::CaptureStderr();
        auto image = platform::LoadImage(name, 0);
        const std::string err = testing::internal::GetCapturedStderr();
        if (!*c.reason) {
            ASSERT_TRUE(image) << err;
            EXPECT_EQ(image->data->rgba.size(), platform::kMaxImageRgbaBytes);
        } else {
            EXPECT_FALSE(image);
            EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        }
    }
}

// The expected text comes from the system itself, so the tests don't depend on how a given C
// library words its errors.
std::string SystemMessage(std::errc e) { return std::make_error_code(e).message(); }

// What is in the way of a file, as the system says it, on one line.
TEST_F(ImageTest, DamagedEntriesReportTheirCause) {
    Write("gfx/good.png", Encode(Rgb(1, 1, {1, 2, 3})));
    fs::create_directory(dir / "gfx/dir.png");
    // Two links that point at each other, so following the file name never ends. The directory
    // link further down points at itself, which puts the same error in the middle of a path.
    fs::create_symlink("loop-b.png", dir / "gfx/loop-a.png");
    fs::create_symlink("loop-a.png", dir / "gfx/loop-b.png");
    fs::create_directory_symlink("sub-loop", dir / "sub-loop");
    ASSERT_EQ(mkfifo((dir / "gfx/fifo.png").c_str(), 0644), 0);
    Write("gfx/empty.png", Bytes{});
    Bytes badType = Encode(Rgb(1, 1, {1, 2, 3}));
    // Within IHDR the width is at 16, the height at 20, the depth at 24 and the colour type at 25.
    // The CRC is repaired so that the type is what gets rejected.
    badType[25] = 5; // no such colour type
    FixCrcs(badType);
    Write("gfx/type.png", badType);
    const struct {
        const char* gamePath;
        std::string reason;
    } cases[] = {
        {"gfx\\dir.png", "is a directory"},
        {"gfx\\loop-a.png", SystemMessage(std::errc::too_many_symbolic_link_levels)},
        {"sub-loop\\good.png", SystemMessage(std::errc::too_many_symbolic_link_levels)},
        {"gfx\\fifo.png", "FIFO"}, // and it returns: the loader must not wait for a writer
        {"gfx\\empty.png", "not a PNG"},
        {"gfx\\type.png", "IHDR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gamePath);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(platform::LoadImage(c.gamePath, 0));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(CountLines(err, "\n"), 1) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        // These entries do exist, so "not found" would send the reader looking for the wrong
        // cause.
        EXPECT_EQ(err.find("not found"), std::string::npos) << err;
    }
}

// Runs `body` as an ordinary user, whose permissions are checked: in place when
// we are one, else in a child that drops to nobody. Nothing when no ordinary
// user can be had (then the caller skips).
std::optional<std::string> AsOrdinaryUser(const std::function<std::string()>& body) {
    // The body hands its findings back as a string because a failed expectation in a forked child
    // would not reach the parent's test result. Callers do their checks on the returned text.
    if (geteuid() != 0) return body();
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        constexpr uid_t kNobody = 65534;
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. Any failure leaves with a non-zero status, which the parent turns into nullopt.
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 ||
            geteuid() != kNobody)
            _exit(3);
        const std::string result = body();
        const ssize_t written = write(fds[1], result.data(), result.size());
        // _exit skips exit handlers and stdio flushing, so the child doesn't repeat the test
        // program's shutdown or its buffered output.
        _exit(written == ssize_t(result.size()) ? 0 : 4);
    }
    // While the parent held its own copy of the write end, the reading loop would never see the
    // end of the data.
    close(fds[1]);
    std::string result;
    char buffer[512];
    // Reads to the end before waiting for the child. The other way round, a result larger than the
    // pipe can hold would block both processes.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
    close(fds[0]);
    int status = 0;
    // A failed fork, a child killed by a signal and a non-zero exit all count as having no
    // ordinary user, so a partial result is not returned.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    return result;
}

// A directory the user may not search and a file the user may not read: the
// system's cause, not "not found". Root passes every permission check, so
// these run as nobody when the tests run as root.
TEST_F(ImageTest, PermissionDeniedIsReportedAsSuch) {
    Write("locked/a.png", Encode(Rgb(1, 1, {1, 2, 3})));
    Write("gfx/secret.png", Encode(Rgb(1, 1, {1, 2, 3})));
    // The base directory and gfx are opened to everyone, so that the locked directory and the
    // unreadable file are the only obstacles.
    fs::permissions(dir, fs::perms(0755));
    fs::permissions(dir / "gfx", fs::perms(0755));
    fs::permissions(dir / "locked", fs::perms::none);
    fs::permissions(dir / "gfx/secret.png", fs::perms::none);
    // Each directory above must be searchable too. Otherwise access would already be denied
    // further up, and the test would pass without touching the entries it is about.
    for (fs::path p = dir.parent_path(); p != p.root_path(); p = p.parent_path())
        if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none)
            GTEST_SKIP() << p << " cannot be searched by an ordinary user";
    const std::string denied = SystemMessage(std::errc::permission_denied);
    for (const char* gamePath : {"locked\\a.png", "gfx\\secret.png"}) {
        SCOPED_TRACE(gamePath);
        // The capture begins and ends inside the body, so it works in whichever process does the
        // loading.
        std::optional<std::string> err = AsOrdinaryUser([&] {
            testing::internal::CaptureStderr();
            platform::LoadImage(gamePath, 0);
            return testing::internal::GetCapturedStderr();
        });
        if (!err) GTEST_SKIP() << "cannot run as an ordinary user (no setuid to nobody here)";
        EXPECT_EQ(CountLines(*err, "\n"), 1) << *err;
        EXPECT_NE(err->find(denied), std::string::npos) << *err;
        EXPECT_EQ(err->find("not found"), std::string::npos) << *err;
    }
    fs::permissions(dir / "locked", fs::perms(0755)); // so that TearDown can remove it
}

// ---- Cells from a decoded picture -------------------------------------------

TEST(MakeImageData, RefusesWhatCannotBeCut) {
    // An 8 x 4 picture of 3 channels holds exactly four 4 x 2 cells. Cells 0 to 3 fit; starting at
    // cell 1 would need a fifth.
    platform::DecodedPng png{8, 4, 3, Bytes(8 * 4 * 3, 9)};
    std::string reason;
    EXPECT_TRUE(platform::MakeImageData(png, {false, 4, 2, 0, 4}, 0, reason)) << reason;
    EXPECT_FALSE(platform::MakeImageData(png, {false, 4, 2, 1, 4}, 0, reason));
    EXPECT_NE(reason.find("fewer than"), std::string::npos) << reason;
    EXPECT_FALSE(platform::MakeImageData(png, {false, 0, 2, 0, 1}, 0, reason));
    EXPECT_NE(reason.find("nonsensical"), std::string::npos) << reason;
    // Leaves 95 bytes where 8 * 4 * 3 = 96 are needed, so the buffer no longer matches the stated
    // size.
    png.pixels.pop_back();
    EXPECT_FALSE(platform::MakeImageData(png, {}, 0, reason));
    EXPECT_NE(reason.find("inconsistent"), std::string::npos) << reason;
}

// ---- Paths ------------------------------------------------------------------

TEST_F(ImageTest, GamePathsResolveInsideTheBaseDirectory) {
    // "data" and "DATA" must be two separate directories for the exact-case rows, so this needs a
    // file system that distinguishes case.
    for (const char* f : {"gfx/a.png", "gfx/SUB/b.png", "data/x.png", "DATA/x.png"})
        Write(f, Bytes{1});
    const struct {
        const char* gamePath;
        const char* found;  // relative to the base directory; empty: nothing
        const char* reason; // for refusals and misses
    } cases[] = {
        {"gfx\\a.png", "gfx/a.png", ""},
        {"GFX\\a.png", "gfx/a.png", ""},
        {"gfx/a.png", "gfx/a.png", ""},
        {"Gfx\\sub\\b.png", "gfx/SUB/b.png", ""},
        {"data\\x.png", "data/x.png", ""}, // exact case wins over another spelling
        {"DATA\\x.png", "DATA/x.png", ""},
        {"gfx\\A.png", "", "not found"}, // the file name is matched as written
        {"..\\a.png", "", "'..'"},
        {"gfx\\..\\gfx\\a.png", "", "'..'"},
        {"/etc/passwd", "", "absolute"},
        {"\\gfx\\a.png", "", "absolute"},
        {"C:\\gfx\\a.png", "", "drive"},
        {"", "", "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gamePath);
        std::string reason;
        // An empty path means refused or not found, and the reason tells which. Directory names
        // may differ in case from what is on disk.
        fs::path got = platform::ResolveGamePath(c.gamePath, &reason);
        if (*c.found) {
            EXPECT_EQ(got, dir / c.found);
        } else {
            EXPECT_TRUE(got.empty()) << got;
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
    }
}

// Doesn't use the ImageTest fixture, which replaces the base directory. It relies on every such
// test having restored the old one.
TEST(ImageBase, DefaultsToTheProgramsDirectory) {
    // The unit test binary lives in tests/ of the build tree, wherever ctest runs it from.
    EXPECT_TRUE(fs::exists(platform::BaseDirectory() / "unit_tests") ||
                fs::exists(platform::BaseDirectory() / "unit_tests.exe"));
}

// ---- Cache and holders ------------------------------------------------------

TEST_F(ImageTest, LoadsShareOneDecodedPictureWithDistinctHolders) {
    Write("gfx/strip.png", Encode(CellPicture()));
    auto a = platform::LoadImageStrip("gfx\\strip.png", 4, 2, 0, 6, 1);
    // Another spelling of the directory must lead to the same cached picture.
    auto b = platform::LoadImageStrip("GFX\\strip.png", 4, 2, 0, 6, 1);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->data, b->data);
    platform::MidHandle(a);
    EXPECT_EQ(b->handleX, 0.0f); // each holder has its own handle

    // Flags and cell layout both belong to the cache's key: changing either one gives separate
    // data for the same file.
    auto otherFlags = platform::LoadImageStrip("gfx\\strip.png", 4, 2, 0, 6, 3);
    auto otherLayout = platform::LoadImageStrip("gfx\\strip.png", 2, 2, 0, 6, 1);
    ASSERT_TRUE(otherFlags && otherLayout);
    EXPECT_NE(otherFlags->data, a->data);
    EXPECT_NE(otherLayout->data, a->data);

    // Once every holder is gone the cache still serves it, without the file.
    const platform::ImageData* shared = a->data.get();
    a.reset();
    b.reset();
    // With the file gone, the load below can succeed only from the cache, and the pointer
    // comparison proves that nothing was decoded again.
    fs::remove(dir / "gfx/strip.png");
    auto c = platform::LoadImageStrip("gfx\\strip.png", 4, 2, 0, 6, 1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->data.get(), shared);
}

TEST_F(ImageTest, MidHandleCentresOnOneCell) {
    // Three 5 x 3 cells side by side. The handle must be half a cell, 2.5 and 1.5; half the whole
    // picture would give 7.5 across.
    Write("gfx/odd.png", Encode(Rgb(15, 3, std::vector<unsigned>(15 * 3 * 3, 7))));
    auto strip = platform::LoadImageStrip("gfx\\odd.png", 5, 3, 0, 3, 1);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->handleX, 0.0f);
    platform::MidHandle(strip);
    EXPECT_FLOAT_EQ(strip->handleX, 2.5f);
    EXPECT_FLOAT_EQ(strip->handleY, 1.5f);
    platform::MidHandle(nullptr); // no image, nothing to do
    EXPECT_EQ(platform::ImageWidth(nullptr), 0);
    EXPECT_EQ(platform::ImageHeight(nullptr), 0);
}

} // namespace
