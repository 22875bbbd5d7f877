// The data search: which directory the game's gfx\... paths resolve in, for a
// build tree, an unpacked zip and an installed or relocated prefix.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "image.h"
#include "program_dir.h"

namespace fs = std::filesystem;

namespace {

// Builds small directory trees under a temporary root and checks which directory
// platform::DataDirectoryFor picks for a program placed in them. SetUp makes the root and TearDown
// deletes it, so a test finds nothing left by another. The installed location is computed by
// Installed from the relative path the platform reports, so the expectations follow that path if
// it changes. The last test carries the choice on through SetBaseDirectory to ResolveGamePath.
class DataSearch : public testing::Test {
protected:
    void SetUp() override {
        // The random number keeps two runs sharing a temporary directory apart, and the test name
        // keeps tests apart.
        root = fs::path(testing::TempDir()) /
               ("vk_data_" + std::to_string(std::random_device{}()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path Dir(const fs::path& relative) {
        fs::create_directories(root / relative);
        return root / relative;
    }
    fs::path Installed(const fs::path& programDir) {
        // Folds any ".." by text alone, so it works before the directories exist and gives a form
        // that compares equal as a path.
        return (programDir / platform::InstalledDataFromProgram()).lexically_normal();
    }

    fs::path root;
};

TEST_F(DataSearch, ThePlaceBesideTheProgramWinsThenTheInstalledPath) {
    const fs::path prefix = root / "prefix";
    const fs::path program = prefix / "games";
    const fs::path installed = Installed(program);
    const struct {
        const char* name;
        std::vector<fs::path> gfxDirs; // directories created
        std::vector<fs::path> files;   // plain files created
        fs::path expected;
    } cases[] = {
        {"build tree or zip: gfx beside", {program / "gfx"}, {}, program},
        {"any letter case beside", {program / "GFX"}, {}, program},
        {"beside wins over installed", {program / "gfx", installed / "gfx"}, {}, program},
        {"installed prefix", {installed / "gfx"}, {}, installed},
        {"installed in another case", {installed / "Gfx"}, {}, installed},
        {"a file called gfx is no directory", {installed / "gfx"}, {program / "gfx"}, installed},
        {"nothing anywhere: the program's directory", {program}, {}, program},
        {"a data directory without gfx does not count", {installed / "other"}, {}, program},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an emptied prefix with only the program's directory in it; a gfx
        // left by the case before would otherwise decide this one.
        fs::remove_all(prefix);
        fs::create_directories(program);
        for (const fs::path& d : c.gfxDirs) fs::create_directories(d);
        for (const fs::path& f : c.files) {
            fs::create_directories(f.parent_path());
            std::ofstream(f) << "x";
        }
        EXPECT_EQ(platform::DataDirectoryFor(program), c.expected);
    }
}

TEST_F(DataSearch, TheInstalledPathIsRelativeSoAMovedPrefixStillWorks) {
    EXPECT_TRUE(platform::InstalledDataFromProgram().is_relative());
    for (const char* prefix : {"usr", "opt/elsewhere/deep"}) {
        SCOPED_TRACE(prefix);
        const fs::path program = Dir(fs::path(prefix) / "games");
        const fs::path installed = Installed(program);
        fs::create_directories(installed / "gfx");
        EXPECT_EQ(platform::DataDirectoryFor(program), installed);
        // It stays inside the prefix the program came with.
        EXPECT_EQ(installed.string().rfind((root / prefix).string(), 0), 0u) << installed;
    }
}

TEST_F(DataSearch, GamePathsResolveInTheChosenDirectory) {
    const fs::path program = Dir("p/games");
    const fs::path installed = Installed(program);
    fs::create_directories(installed / "gfx");
    std::ofstream(installed / "gfx" / "player.png") << "x";
    // The base directory outlives the test, so it is put back at the end. The check between is an
    // EXPECT, which does not return on failure, so the restore still runs.
    const fs::path previous = platform::BaseDirectory();
    platform::SetBaseDirectory(platform::DataDirectoryFor(program));
    EXPECT_EQ(platform::ResolveGamePath("gfx\\player.png"), installed / "gfx" / "player.png");
    platform::SetBaseDirectory(previous);
}

} // namespace
