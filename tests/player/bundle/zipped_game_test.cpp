#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "player/bundle/LKZippedGame.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using lk::test::TempDir;

namespace {

struct ZipEntry {
    std::string name;
    std::string contents;
    bool symlink = false;
};

// Writes entries with the names and modes given, which no zip tool would make.
std::string writeZip(const TempDir& dir, const std::string& name, const std::vector<ZipEntry>& entries) {
    std::string path = dir.pathOf(name);
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info{};
        info.external_fa = static_cast<uLong>((entry.symlink ? S_IFLNK | 0777 : S_IFREG | 0644)) << 16;
        // Made on a Unix host, so the mode bits count.
        zipOpenNewFileInZip4(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                             Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                             0, 3 << 8, 0);
        zipWriteInFileInZip(zip, entry.contents.data(), static_cast<unsigned>(entry.contents.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return path;
}

class ZippedGame : public ::testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_CACHE_HOME");
        if (previous != nullptr) savedCache = previous;
        setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    }
    void TearDown() override {
        if (savedCache.empty())
            unsetenv("XDG_CACHE_HOME");
        else
            setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    }

    TempDir cache;
    TempDir work;
    std::string savedCache;
};

TEST_F(ZippedGame, ExtractsOnceAndReusesTheFolder) {
    std::string zip = writeZip(work, "Game.zip",
                               {{"Game.app/Contents/Info.plist", "<plist/>"},
                                {"Game.app/Contents/Resources/engine64.luo", "chunk"}});
    ASSERT_TRUE(LKIsZipArchive(zip));
    LKZippedGame first = LKOpenZippedGame(zip);
    ASSERT_EQ(first.error, "");
    EXPECT_EQ(fs::path(first.folder).filename(), "Game.app");
    EXPECT_EQ(lk::test::readFile(first.folder + "/Contents/Resources/engine64.luo"), "chunk");
    EXPECT_EQ(fs::path(first.folder).parent_path().parent_path(), cache.path() / "larkspin");

    // A second start finds the finished folder and does not extract again.
    fs::remove(first.folder + "/Contents/Info.plist");
    LKZippedGame second = LKOpenZippedGame(zip);
    EXPECT_EQ(second.folder, first.folder);
    EXPECT_FALSE(fs::exists(second.folder + "/Contents/Info.plist"));
    for (const auto& entry : fs::directory_iterator(cache.path() / "larkspin"))
        EXPECT_NE(entry.path().extension(), ".tmp");
}

TEST_F(ZippedGame, FindsAResourcesFolderAtTheTopOrOneDown) {
    std::string top = writeZip(work, "top.zip", {{"engine64.luo", "chunk"}, {"Default.png", "png"}});
    std::string down = writeZip(work, "down.zip", {{"MyGame/engine64.luo", "chunk"}});
    EXPECT_EQ(fs::path(LKOpenZippedGame(down).folder).filename(), "MyGame");
    LKZippedGame atTop = LKOpenZippedGame(top);
    EXPECT_TRUE(fs::exists(atTop.folder + "/engine64.luo")) << atTop.error;
}

TEST_F(ZippedGame, RefusesArchivesThatCouldWriteOutsideTheirFolder) {
    struct Case {
        std::vector<ZipEntry> entries;
        const char* why;
    };
    const Case cases[] = {
        {{{"Game/engine64.luo", "x"}, {"../evil", "x"}}, "\"..\""},
        {{{"Game/a/../../evil", "x"}}, "\"..\""},
        {{{"/etc/evil", "x"}}, "absolute"},
        {{{"Game/lnk", "/outside", true}}, "symbolic link"},
        {{{std::string(300, 'a'), "x"}}, "over 255 bytes"},
    };
    int index = 0;
    for (const Case& c : cases) {
        std::string zip = writeZip(work, "bad" + std::to_string(index++) + ".zip", c.entries);
        LKZippedGame game = LKOpenZippedGame(zip);
        EXPECT_EQ(game.folder, "");
        EXPECT_NE(game.error.find(c.why), std::string::npos) << game.error;
        EXPECT_EQ(game.error.find('\n'), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(cache.path() / "larkspin")) << "nothing is extracted from a refused archive";
}

TEST_F(ZippedGame, ADamagedArchiveIsRefusedAndLeavesNoFolder) {
    std::string zip = writeZip(work, "Game.zip", {{"Game/engine64.luo", std::string(5000, 'x')}});
    std::string bytes = lk::test::readFile(zip);
    std::string cut = work.write("cut.zip", bytes.substr(0, bytes.size() / 2));
    LKZippedGame game = LKOpenZippedGame(cut);
    EXPECT_EQ(game.folder, "");
    EXPECT_NE(game.error, "");
    std::string flipped = bytes;
    for (size_t i = 50; i < 56; ++i) flipped[i] = static_cast<char>(~flipped[i]);
    LKZippedGame corrupt = LKOpenZippedGame(work.write("flipped.zip", flipped));
    EXPECT_EQ(corrupt.folder, "");
    EXPECT_NE(corrupt.error.find("extraction failed"), std::string::npos) << corrupt.error;
    EXPECT_TRUE(fs::is_empty(cache.path() / "larkspin")) << "a half-extracted folder is never left";

    std::string notZip = work.write("notzip.zip", "hello");
    EXPECT_FALSE(LKIsZipArchive(notZip));
    EXPECT_NE(LKOpenZippedGame(notZip).error, "");
}

} // namespace
