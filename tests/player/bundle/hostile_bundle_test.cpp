// Bundles whose files try to crash, hang or exhaust the player before any
// script runs, through the real player: --check and start-up.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/media/Bitmap.h"
#include "platform/media/ImageCodec.h"
#include "tests/player/bundle/HostileFiles.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

namespace fs = std::filesystem;
using namespace lk::test;

namespace {

constexpr const char* player = "larkspin-player";

class HostileBundle : public ::testing::Test {
protected:
    // Game.app with a compiled empty engine script; returns its path.
    std::string makeGame(const std::string& name) {
        std::string app = dir_.pathOf(name + ".app");
        fs::create_directories(app + "/Contents/Resources/game.gameproj");
        dir_.write(name + ".app/Contents/Resources/engine64.luo", chunk_);
        return app;
    }
    std::map<std::string, std::string> env() const {
        return {{"XDG_CACHE_HOME", dir_.pathOf("cache")}, {"XDG_DATA_HOME", dir_.pathOf("data")}};
    }
    BoundedRun check(const std::string& bundle) const {
        return runBounded({player, "--check", bundle}, env(), bounds_);
    }
    // Start-up stops before opening a window for what these tests build.
    BoundedRun start(const std::string& bundle) const { return runBounded({player, bundle}, env(), bounds_); }

    // --check and start-up both refuse app with status 1 and one line saying why;
    // --check adds its summary once it gets as far as checking files.
    void expectRefused(const std::string& app, const std::string& why) const {
        BoundedRun checked = check(app);
        EXPECT_EQ(checked.status, 1) << checked.out << checked.err;
        std::vector<std::string> lines = linesOf(checked.out);
        ASSERT_FALSE(lines.empty()) << checked.err;
        EXPECT_NE(lines[0].find(why), std::string::npos) << lines[0];
        if (lines.size() > 1) {
            EXPECT_NE(lines[1].find("1 problem"), std::string::npos) << checked.out;
        }
        EXPECT_LE(lines.size(), 2u) << checked.out;
        EXPECT_EQ(checked.err, "");

        BoundedRun started = start(app);
        EXPECT_EQ(started.status, 1) << started.out << started.err;
        lines = linesOf(started.out + started.err);
        ASSERT_EQ(lines.size(), 1u) << started.out << started.err;
        EXPECT_NE(lines[0].find(why), std::string::npos) << lines[0];
    }

    TempDir dir_;
    std::string chunk_ = compiledEmptyChunk();
    Bounds bounds_{std::chrono::seconds(60), uint64_t{1} << 30};
};

std::string dictPlist(const std::string& inside) {
    return "<?xml version=\"1.0\"?>\n<plist "
           "version=\"1.0\"><dict><key>CFBundleName</key><string>Game</string>" +
           inside + "</dict></plist>\n";
}

TEST_F(HostileBundle, InfoPlistsTooLargeOrTooDeepAreRefusedWithOneLine) {
    struct Case {
        const char* name;
        std::string plist;
        const char* why; // empty: the bundle is fine
    };
    const Case cases[] = {
        {"xml-quarter-million-deep", nestedXmlPlist(250000), "over 64 KiB"},
        {"binary-120000-deep", nestedBinaryPlist(120000), "over 64 KiB"},
        {"xml-3000-deep", nestedXmlPlist(3000), "nested deeper than 128 levels"},
        {"binary-3000-deep", nestedBinaryPlist(3000), "nested deeper than 128 levels"},
        {"padded", dictPlist(std::string(70 << 10, ' ')), "over 64 KiB"},
        {"deep-but-fair", dictPlist("<key>x</key>" + nestedArrays(100)), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string app = makeGame(c.name);
        dir_.write(std::string(c.name) + ".app/Contents/Info.plist", c.plist);
        if (*c.why) {
            expectRefused(app, "Info.plist (" + std::string(c.why) + ")");
        } else {
            BoundedRun checked = check(app);
            EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
        }
    }
}

TEST_F(HostileBundle, EngineScriptsThatAskTooMuchAreRefusedWithOneLine) {
    std::string manyConstants = "local t = {";
    for (int i = 0; i < 20000; ++i) manyConstants += std::to_string(i) + ".5, 'k" + std::to_string(i) + "', ";
    manyConstants += "}\n";
    struct Case {
        const char* name;
        std::string chunk;
        const char* why; // empty: the script loads
    };
    const Case cases[] = {
        {"150-million-constants", chunkDeclaring(0, 150000000, 0), "asks for more memory than a file of"},
        // Counts of 2^31-1 overflow Lua's own size check, which -fwrapv keeps in the build.
        {"most-constants", chunkDeclaring(0, 0x7fffffff, 0), "block too big"},
        {"most-instructions", chunkDeclaring(0x7fffffff, 0, 0), "block too big"},
        {"most-functions", chunkDeclaring(0, 0, 0x7fffffff), "block too big"},
        // A source name longer than a signed 64-bit size can hold.
        {"huge-source-name",
         std::string("\x1bLuaQ\0\1\4\x08\4\4\0", 12) + std::string("\0\0\0\xa4\xa4\xa4\xa4\xa4", 8) + "x",
         "asks for more memory than a file of"},
        {"compiled-many-constants", compiledChunk(manyConstants), ""},
        {"source-many-constants", manyConstants, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string app = makeGame(c.name);
        dir_.write(std::string(c.name) + ".app/Contents/Resources/engine64.luo", c.chunk);
        if (*c.why) {
            expectRefused(app, c.why);
        } else {
            BoundedRun checked = check(app);
            EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
        }
    }
}

TEST_F(HostileBundle, AnEngineScriptThatIsNoFileIsAProblemAndNeverOpened) {
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        const char* why;
    };
    const Case cases[] = {
        {"folder", [](const std::string& path) { fs::create_directory(path); },
         "a folder, not an engine script"},
        {"fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
         "not a regular file (a FIFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string app = makeGame(c.name);
        std::string script = app + "/Contents/Resources/engine64.luo";
        fs::remove(script);
        c.make(script);
        BoundedRun checked = check(app);
        EXPECT_EQ(checked.status, 1) << checked.out << checked.err;
        EXPECT_NE(checked.out.find(script + ": " + c.why), std::string::npos) << checked.out;
        EXPECT_NE(checked.out.find("1 problem"), std::string::npos) << checked.out;

        BoundedRun started = start(app);
        EXPECT_EQ(started.status, 1) << started.err;
        EXPECT_EQ(linesOf(started.err).size(), 1u) << started.err;
    }
}

size_t countContaining(const std::vector<std::string>& lines, const std::string& text) {
    size_t count = 0;
    for (const std::string& line : lines) count += line.find(text) != std::string::npos;
    return count;
}

TEST_F(HostileBundle, OversizedStringsAndPicturesAreLeftUnreadWithOneLine) {
    struct Case {
        const char* file; // below the resources folder
        std::uintmax_t size;
        const char* why;
    };
    // Sparse files: large to the reader, nothing on the disk.
    const Case cases[] = {
        {"Localizable.strings", std::uintmax_t{1} << 30, "over 16 MiB"},
        {"Default.png", std::uintmax_t{300} << 20, "over 256 MiB"},
        {"Images/hero.jpg", std::uintmax_t{257} << 20, "over 256 MiB"},
    };
    std::string app = makeGame("Huge");
    for (const Case& c : cases) {
        std::string path =
            dir_.write("Huge.app/Contents/Resources/" + std::string(c.file), "\x89PNG\r\n\x1a\n");
        fs::resize_file(path, c.size);
    }
    BoundedRun checked = check(app);
    EXPECT_EQ(checked.status, 1) << checked.out << checked.err;
    std::vector<std::string> lines = linesOf(checked.out);
    for (const Case& c : cases) {
        EXPECT_EQ(
            countContaining(lines, std::string(c.file) + ": " + c.why + "; the player leaves it unread"), 1u)
            << checked.out;
    }
    EXPECT_EQ(lines.size(), std::size(cases) + 1) << checked.out;

    // Start-up reads the strings file and the splash picture; without a game
    // project the player then quits by itself.
    fs::remove_all(app + "/Contents/Resources/game.gameproj");
    XServer server;
    ASSERT_TRUE(server.ok());
    std::map<std::string, std::string> withDisplay = env();
    withDisplay["DISPLAY"] = server.display();
    // Mesa's software renderer reserves address space per thread; one keeps
    // the ceiling about the player's own memory.
    withDisplay["LP_NUM_THREADS"] = "1";
    BoundedRun started =
        runBounded({player, app}, withDisplay, {std::chrono::seconds(90), uint64_t{2} << 30});
    EXPECT_EQ(started.status, 0) << started.err;
    lines = linesOf(started.err);
    EXPECT_EQ(countContaining(lines, "Localizable.strings is over 16 MiB"), 1u) << started.err;
    EXPECT_EQ(countContaining(lines, "Default.png is over 256 MiB"), 1u) << started.err;
}

TEST_F(HostileBundle, CheckNamesEveryFileAnXmlTakesFromOutsideTheBundle) {
    std::string app = makeGame("Outside");
    std::string resources = app + "/Contents/Resources";
    // Real files beside the bundle, as on the machine the game was made on.
    std::string beside = dir_.write("art/hero.png", "picture");
    dir_.write("Outside.app/Contents/Resources/game.gameproj/Images/hero.png", "\x89PNG");
    struct Case {
        const char* name;
        std::string reference;
        bool outside;
    };
    const Case cases[] = {
        {"absolute", beside, true},
        {"escaping", "../../../../art/hero.png", true},
        {"escaping-then-back", "../../../Outside.app/../art/hero.png", true},
        {"parent-inside", "../Images/hero.png", false},
    };
    for (const Case& c : cases)
        dir_.write("Outside.app/Contents/Resources/game.gameproj/scenes/" + std::string(c.name) + ".xml",
                   "<scene><actor image=\"" + c.reference + "\"/></scene>");
    fs::remove(resources + "/game.gameproj/Images/hero.png");
    lk::media::Bitmap picture(2, 2, 4);
    ASSERT_TRUE(lk::media::savePNG(picture, resources + "/game.gameproj/Images/hero.png"));

    BoundedRun checked = check(app);
    EXPECT_EQ(checked.status, 1) << checked.out << checked.err;
    std::vector<std::string> lines = linesOf(checked.out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = resources + "/game.gameproj/scenes/" + c.name + ".xml: names " + c.reference +
                           ", a file outside the bundle";
        EXPECT_EQ(countContaining(lines, line), c.outside ? 1u : 0u) << checked.out;
    }
    EXPECT_NE(checked.out.find("3 problems"), std::string::npos) << checked.out;
}

TEST_F(HostileBundle, CheckKeepsLibraryMessagesOffTheReportAndEscapesNames) {
    TempDir sounds;
    writeOgg(sounds.pathOf("long.ogg"), 1, 44100, noise(88200, 1, 0.3f));
    std::string damaged = readFile(sounds.pathOf("long.ogg"));
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 16; ++i)
        damaged[i] = static_cast<char>(i * 7);
    const std::string hostileName = "\x1b]0;owned\x07\x1b[2J\x9b" + std::string("\xc2\x9b") + "x.png";
    std::string zip = dir_.pathOf("Game.zip");
    ASSERT_TRUE(writeZip(zip, {{"Game/engine64.luo", chunk_},
                               {"Game/game.gameproj/notes.txt", "a game project"},
                               {"Game/" + hostileName, "\x89PNG\r\n\x1a\n broken"},
                               {"Game/damaged.ogg", damaged}}));

    BoundedRun checked = check(zip);
    EXPECT_EQ(checked.status, 1) << checked.out << checked.err;
    for (char c : checked.out) {
        auto byte = static_cast<unsigned char>(c);
        ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7f && byte != 0x9b)) << checked.out;
    }
    std::vector<std::string> lines = linesOf(checked.out);
    ASSERT_EQ(lines.size(), 2u) << checked.out;
    EXPECT_NE(lines[0].find("/Game/\\x1b]0;owned\\x07\\x1b[2J\\x9b\\xc2\\x9bx.png: cannot be decoded"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("3 files checked, 1 problem"), std::string::npos) << lines[1];
    // The decoder's own complaint still reaches the maker, as a line of its own.
    EXPECT_NE(checked.err.find("Ogg read had an error"), std::string::npos) << checked.err;
    EXPECT_EQ(checked.err.back(), '\n');
}

} // namespace
