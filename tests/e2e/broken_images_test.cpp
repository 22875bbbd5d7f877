// The built game with one image file at a time missing or broken: it still
// starts, draws a stand-in, plays, ends with status 0 on Escape, and names the
// file on stderr. Then every file damaged at once in each hostile way, with the
// time to the title and the peak memory measured; and stderr closed or gone.
// The game runs from a copy, so the build's gfx/ stays intact.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kRightButton = 3; // X numbering
constexpr Rgb kNeutralTint{128, 128, 128};

// What the session does so that the game loads the file: most load at start-up,
// the rest when their creature comes or their spell is cast.
enum class Use { kStartUp, kCreature, kFirstWave, kLaterWave, kIce, kFire, kHeal, kBlast, kRaise };

struct Case {
    const char* file;
    Use use;
    std::optional<Rect> flatOnTitle; // where a missing tile leaves flat tint
};

const Case kCases[] = {
    {"blood.png", Use::kStartUp, {}},
    {"0.png", Use::kStartUp, Rect{0, 0, 31, 560}},   // left wall
    {"1.png", Use::kStartUp, Rect{32, 40, 768, 95}}, // top wall, below the texts
    {"2.png", Use::kStartUp, {}},
    {"3.png", Use::kStartUp, {}},
    {"4.png", Use::kStartUp, Rect{40, 180, 760, 440}}, // floor, between the texts
    {"player.png", Use::kCreature, {}},
    {"skeletton.png", Use::kCreature, {}},
    {"Zombie.png", Use::kFirstWave, {}},
    {"Troll.png", Use::kLaterWave, {}},
    {"Daemon.png", Use::kLaterWave, {}},
    {"iceball.png", Use::kIce, {}},
    {"fire.png", Use::kFire, {}},
    {"heal.png", Use::kHeal, {}},
    {"explo.png", Use::kBlast, {}},
    {"summon.png", Use::kRaise, {}},
};

bool Names(const std::string& err, const char* file) { return err.find(file) != std::string::npos; }

// The stand-in of a creature whose strip is missing is a box of its size in its
// tint, white without mana: look below its bar, which covers its top.
double WhiteBelowBar(const Shot& shot, const HealthBar& b) {
    return shot.Fraction(kWhite, {b.x - 10, b.y - 10, b.x + 10, b.y + 14}, 3);
}

// Hits `key` until stderr names the file, as the spell's mana comes in.
// Taps `key` again and again, each time watching `done` for `watch` seconds,
// until it holds or `timeout` seconds have passed.
template <typename Done>
bool TapUntil(Session& s, const char* key, double timeout, double watch, Done done) {
    return WaitUntil(
        timeout,
        [&] {
            s.Tap(key);
            return WaitUntil(watch, done, 0.02);
        },
        0);
}

bool CastUntilNamed(Session& s, const char* key, const char* file, double timeout) {
    return TapUntil(s, key, timeout, 0.3, [&] { return Names(s.Game().Stderr(), file); });
}

class BrokenImages : public testing::Test {
protected:
    void SetUp() override {
        const fs::path exe = GamePath();
        const fs::path gfx = exe.parent_path() / "gfx";
        std::string missing;
        for (const Case& c : kCases)
            if (!fs::exists(gfx / c.file)) missing += std::string(" ") + c.file;
        ASSERT_TRUE(missing.empty()) << "the build's gfx/ lacks" << missing;
        char tmpl[] = "/tmp/vk-e2e-gfx-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir_ = tmpl;
        fs::permissions(dir_, fs::perms(0755)); // for a game run as an ordinary user
        exe_ = dir_ / exe.filename();
        gfx_ = gfx;
        fs::copy_file(exe, exe_);
        // The sounds too, so that only the pictures' damage is reported.
        if (fs::exists(exe.parent_path() / "sfx"))
            fs::copy(exe.parent_path() / "sfx", dir_ / "sfx", fs::copy_options::recursive);
        RestoreGfx();
    }
    // The build's images, afresh.
    void RestoreGfx() {
        fs::remove_all(dir_ / "gfx");
        fs::copy(gfx_, dir_ / "gfx", fs::copy_options::recursive);
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    // One short session with `file` broken by `breakIt`; the file comes back after.
    void Play(const Case& c, const std::function<void(const fs::path&)>& breakIt);

    fs::path dir_, exe_, gfx_;
};

void BrokenImages::Play(const Case& c, const std::function<void(const fs::path&)>& breakIt) {
    SCOPED_TRACE(c.file);
    const fs::path file = dir_ / "gfx" / c.file, keep = dir_ / "kept.png";
    fs::copy_file(file, keep, fs::copy_options::overwrite_existing);
    breakIt(file);
    struct Restore {
        fs::path from, to;
        ~Restore() { fs::copy_file(from, to, fs::copy_options::overwrite_existing); }
    } restore{keep, file};

    Session s(exe_.string());
    ASSERT_TRUE(s.WaitForWindow());
    if (c.flatOnTitle) {
        const Shot title = s.Capture();
        EXPECT_GT(title.Fraction(kNeutralTint, *c.flatOnTitle, 2), 0.8)
            << "no flat stand-in for the tile where it belongs";
    }
    std::vector<HealthBar> bars;
    ASSERT_TRUE(s.StartMatch(&bars));
    const Shot play = s.Capture();
    if (c.use == Use::kCreature) {
        const HealthBar who =
            std::string(c.file) == "player.png" ? HealthBar{400, 300, 28} : HealthBar{460, 300, 28};
        EXPECT_GT(WhiteBelowBar(play, who), 0.9) << "no stand-in box for the creature";
    }

    // Still playing: S walks the wizard down.
    std::optional<HealthBar> wizard = NearestBar(s.Bars(), 400, 300, 3);
    ASSERT_TRUE(wizard) << Describe(s.Bars());
    s.Key("s", true);
    Hold(0.3);
    s.Key("s", false);
    std::optional<HealthBar> moved;
    ASSERT_TRUE(WaitUntil(1, [&] {
        moved = NearestBar(s.Bars(), wizard->x, wizard->y + 18, 10);
        return moved && moved->y > wizard->y + 8;
    })) << "the wizard does not walk";

    switch (c.use) {
    case Use::kStartUp:
    case Use::kCreature:
    case Use::kLaterWave:
        break; // Trolls and Daemons come a minute and more into a match
    case Use::kFirstWave: {
        // The third bar, away from the wizard and from the skeleton, who sets out
        // for the monster as soon as it is there.
        std::optional<HealthBar> monster;
        HealthBar skeleton{460, 300, 28};
        auto seen = Clock::now();
        Shot shot;
        ASSERT_TRUE(WaitUntil(9, [&] {
            shot = s.Capture();
            const double reach = 6 + 90 * Seconds(seen);
            seen = Clock::now();
            const std::vector<HealthBar> found = FindHealthBars(shot);
            if (auto b = NearestBar(found, skeleton.x, skeleton.y, reach)) skeleton = *b;
            for (const HealthBar& b : found) {
                if (std::hypot(b.x - moved->x, b.y - moved->y) > 2 &&
                    std::hypot(b.x - skeleton.x, b.y - skeleton.y) > reach)
                    monster = b;
            }
            return monster.has_value();
        })) << "the first wave did not come";
        EXPECT_GT(WhiteBelowBar(shot, *monster), 0.8)
            << "no stand-in box for the monster at " << *monster;
        break;
    }
    case Use::kIce:
        // The bolt still flies and hits without its picture: the skeleton loses 50 of 100.
        s.PointAt(460, 300);
        s.Button(kRightButton, true);
        EXPECT_TRUE(TapUntil(s, "1", 5, 0.35, [&] {
            auto b = NearestBar(s.Bars(), 460, 300, 3);
            return b && b->fill <= 15;
        })) << "the bolt does not hit";
        break;
    case Use::kFire:
        s.PointAt(200, 300);
        s.Button(kRightButton, true);
        EXPECT_TRUE(WaitUntil(
            3,
            [&] {
                s.Key("2", true);
                Hold(0.2);
                s.Key("2", false);
                return Names(s.Game().Stderr(), c.file);
            },
            0));
        break;
    case Use::kHeal:
        s.PointAt(400, 300);
        s.Button(kRightButton, true);
        EXPECT_TRUE(CastUntilNamed(s, "5", c.file, 5));
        break;
    case Use::kBlast:
        s.Button(kRightButton, true);
        EXPECT_TRUE(CastUntilNamed(s, "3", c.file, 8));
        break;
    case Use::kRaise:
        // Two bolts kill the skeleton; its blood stain is what the spell raises from.
        s.PointAt(460, 300);
        s.Button(kRightButton, true);
        ASSERT_TRUE(TapUntil(s, "1", 6, 0.35, [&] {
            // Gone in two looks in a row, not just hidden for a moment.
            return !NearestBar(s.Bars(), 460, 300, 3) && !NearestBar(s.Bars(), 460, 300, 3);
        })) << "the skeleton does not fall";
        EXPECT_TRUE(CastUntilNamed(s, "6", c.file, 8));
        break;
    }
    s.Button(kRightButton, false);

    ASSERT_TRUE(s.QuitWithEscape());
    const std::string err = s.Game().Stderr();
    if (c.use != Use::kLaterWave) {
        EXPECT_TRUE(Names(err, c.file)) << "stderr:\n" << err;
    }
    for (const Case& other : kCases) {
        if (&other != &c) {
            EXPECT_FALSE(Names(err, other.file)) << "stderr:\n" << err;
        }
    }
}

TEST_F(BrokenImages, EachFileMissing) {
    for (const Case& c : kCases) Play(c, [](const fs::path& f) { fs::remove(f); });
}

TEST_F(BrokenImages, EachFileGarbage) {
    // The PNG signature and header kept, then junk: the decoder fails mid-file.
    for (const Case& c : kCases) {
        Play(c, [](const fs::path& f) {
            std::string head(33, '\0');
            {
                std::ifstream in(f, std::ios::binary);
                in.read(head.data(), 33);
            }
            std::ofstream out(f, std::ios::binary | std::ios::trunc);
            out.write(head.data(), 33);
            uint32_t x = 12345;
            for (int i = 0; i < 400; i++) {
                x = x * 1103515245u + 12345u;
                out.put(static_cast<char>(x >> 24));
            }
        });
    }
}

// ---- Hostile files, every one at once -----------------------------------------

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& f, const Bytes& b) {
    std::ofstream(f, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The header's colour type rewritten, its CRC made right: the file says grey
// and holds the original's pixels.
Bytes WrongColourType(Bytes b) {
    if (b.size() < 33) return b;
    b[25] = 0;
    Put32(&b[29], static_cast<uint32_t>(crc32(0, &b[12], 17)));
    return b;
}

// A tEXt chunk right after the header whose length field says 2 GiB - 1.
Bytes HugeChunk(Bytes b) {
    Bytes chunk(12 + 8);
    Put32(&chunk[0], 0x7fffffff);
    std::copy_n("tEXtkey\0value", 12, chunk.begin() + 4);
    Put32(&chunk[16], static_cast<uint32_t>(crc32(0, &chunk[4], 12)));
    b.insert(b.begin() + std::min<size_t>(33, b.size()), chunk.begin(), chunk.end());
    return b;
}

void AppendPng(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A real 16384 x 16384 picture, black, one bit a pixel: 33 KB of file for
// 1 GiB of RGBA. No object with a destructor lives in this frame (longjmp).
bool WriteHugePicture(Bytes* out) {
    constexpr png_uint_32 kSide = 16384;
    static const png_byte row[kSide / 8] = {};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendPng, nullptr);
    png_set_IHDR(png, info, kSide, kSide, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < kSide; y++) png_write_row(png, row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct Damage {
    const char* name;
    std::function<void(const fs::path&)> apply;
    bool ordinaryUser = false; // permissions only hold for one
    bool reported = true;      // each file named on stderr
};

TEST_F(BrokenImages, EveryFileDamagedShowsTheTitleAndStaysSmall) {
    Bytes huge;
    ASSERT_TRUE(WriteHugePicture(&huge));
    const Damage damages[] = {
        {"intact (for comparison)", [](const fs::path&) {}, false, false},
        {"missing", [](const fs::path& f) { fs::remove(f); }},
        {"empty", [](const fs::path& f) { WriteBytes(f, {}); }},
        {"a directory",
         [](const fs::path& f) {
             fs::remove(f);
             fs::create_directory(f);
         }},
        {"a symlink loop",
         [](const fs::path& f) {
             fs::remove(f);
             fs::create_symlink(f.filename(), f);
         }},
        {"a FIFO nobody writes to",
         [](const fs::path& f) {
             fs::remove(f);
             ASSERT_EQ(mkfifo(f.c_str(), 0644), 0);
         }},
        {"unreadable", [](const fs::path& f) { fs::permissions(f, fs::perms::none); }, true},
        {"truncated",
         [](const fs::path& f) {
             Bytes b = ReadBytes(f);
             b.resize(b.size() / 2);
             WriteBytes(f, b);
         }},
        // Read as grey, a file may still decode to a picture of the right size,
        // which loads without a report.
        {"wrong colour type",
         [](const fs::path& f) { WriteBytes(f, WrongColourType(ReadBytes(f))); }, false, false},
        {"a chunk declaring 2 GiB",
         [](const fs::path& f) { WriteBytes(f, HugeChunk(ReadBytes(f))); }},
        {"16384 x 16384 pixels", [&](const fs::path& f) { WriteBytes(f, huge); }},
        {"over the file size cap",
         [](const fs::path& f) { fs::resize_file(f, (uintmax_t{64} << 20) + 1); }}, // sparse
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        RestoreGfx();
        for (const Case& c : kCases) d.apply(dir_ / "gfx" / c.file);
        ChildOptions options;
        options.ordinaryUser = d.ordinaryUser;
        Session s(exe_.string(), options);
        ASSERT_TRUE(s.WaitForWindow(20));
        const double title = Seconds(s.Game().Started());
        ASSERT_TRUE(s.StartMatch());
        // The first wave is due 5 s after the window opened: hold until its
        // Zombies have been loaded (named on stderr, when their file is broken),
        // then look at the memory.
        if (d.reported) {
            EXPECT_TRUE(WaitUntil(12 - Seconds(s.Game().Started()), [&] {
                return Names(s.Game().Stderr(), "Zombie.png");
            })) << "the first wave did not come";
        } else {
            Hold(std::max(0.0, 8.0 - Seconds(s.Game().Started())));
        }
        const std::optional<long> peak = s.Game().PeakRssKb();
        ASSERT_TRUE(peak) << s.Report();
        ASSERT_TRUE(s.QuitWithEscape());
        std::printf("%-26s title after %.2f s, peak RSS %.0f MB\n", d.name, title, *peak / 1024.0);
        // The sanitizers' shadow memory and quarantine are not the game's.
        if (!kSanitized) {
            EXPECT_LT(*peak, 200 * 1024) << "peak resident memory in KiB";
        }
        const std::string err = s.Game().Stderr();
        if (d.name == std::string("intact (for comparison)")) {
            EXPECT_EQ(err, "");
        }
        if (!d.reported) continue;
        for (const char* file :
             {"blood.png", "0.png", "4.png", "player.png", "skeletton.png", "Zombie.png"}) {
            EXPECT_TRUE(Names(err, file)) << file << " not reported; stderr:\n" << err;
        }
    }
    RestoreGfx();
}

// Reports go to stderr; with it closed, or with nobody left to read it, the
// game plays just the same. Closed, its number used to go to the X connection
// and the report about the missing picture into the X protocol; a pipe with no
// reader ended the game with SIGPIPE.
TEST_F(BrokenImages, PlaysWithStderrClosedOrGone) {
    for (ChildOptions::Stderr how :
         {ChildOptions::Stderr::kClosed, ChildOptions::Stderr::kReaderGone}) {
        SCOPED_TRACE(how == ChildOptions::Stderr::kClosed ? "closed" : "reader gone");
        RestoreGfx();
        fs::remove(dir_ / "gfx/player.png");
        ChildOptions options;
        options.err = how;
        Session s(exe_.string(), options);
        ASSERT_TRUE(s.WaitForWindow(20));
        ASSERT_TRUE(s.StartMatch());
        std::optional<HealthBar> wizard = NearestBar(s.Bars(), 400, 300, 3);
        ASSERT_TRUE(wizard);
        s.Key("d", true);
        Hold(0.3);
        s.Key("d", false);
        EXPECT_TRUE(WaitUntil(2,
                              [&] {
                                  std::optional<HealthBar> moved =
                                      NearestBar(s.Bars(), wizard->x + 18, wizard->y, 12);
                                  return moved && moved->x > wizard->x + 8;
                              }))
            << "no new frames: the wizard does not walk; " << s.Report();
        ASSERT_TRUE(s.QuitWithEscape());
    }
    RestoreGfx();
}

} // namespace
} // namespace e2e
