// What the player gives game makers: zipped games, games that name their
// files in other letter case, the bundle checker and the chunk header check.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/media/Bitmap.h"
#include "platform/media/ImageCodec.h"
#include "tests/player/app/PlayerProcess.h"
#include "tests/support/Capture.h"
#include "tests/support/SoundFiles.h"

using namespace lk::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string player = LK_BIN_DIR "/larkspin-player";
const unsigned red = 0xff0000;

class MakerTools : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.ok()) << "no Xvfb"; }

    std::string resources(const std::string& bundle) { return bundle + "/Contents/Resources"; }

    std::map<std::string, std::string> env() {
        return {{"DISPLAY", server_.display()},
                {"XDG_CACHE_HOME", cache_.path().string()},
                {"XDG_DATA_HOME", cache_.pathOf("data")}};
    }

    XServer server_;
    TempDir dir_;
    TempDir cache_;
};

std::string doubleNumberChunk() {
    const unsigned char header[] = {0x1b, 'L', 'u', 'a', 0x51, 0, 1, 4, 8, 4, 8, 0};
    return std::string(reinterpret_cast<const char*>(header), sizeof(header)) + std::string(32, '\0');
}

void writeAt(const std::string& path, const std::string& contents) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(MakerTools, AZippedGamePlaysAndItsExtractionIsReused) {
    std::string bundle = makeBundle(dir_, "Zipped.app", {});
    std::string zip = dir_.pathOf("Zipped.zip");
    ASSERT_EQ(std::system(("cd " + dir_.path().string() + " && zip -qry Zipped.zip Zipped.app").c_str()), 0);
    fs::remove_all(bundle);

    std::string png = dir_.pathOf("shot.png");
    Result first = runProgram({player, "--screenshot", png, "--quit-after", "2.5", zip}, env(), 30s);
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(readPicture(png).at(0, 0), red);

    fs::path extracted = cache_.path() / "larkspin";
    std::vector<fs::path> entries(fs::directory_iterator(extracted), fs::directory_iterator{});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].extension(), ".tmp");
    auto extractedAt = fs::last_write_time(entries[0]);
    // A mark left in the extraction survives the second start: nothing is extracted again.
    std::string mark = (entries[0] / "Zipped.app/mark").string();
    writeAt(mark, "kept");
    Result second = runProgram({player, "--quit-after", "1", zip}, env(), 30s);
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_TRUE(fs::exists(mark));
    EXPECT_EQ(fs::last_write_time(entries[0]), extractedAt);
}

TEST_F(MakerTools, ZipsThatCouldEscapeTheirFolderAreRefusedInOneLine) {
    std::string bundle = makeBundle(dir_, "Linked.app", {});
    fs::create_symlink("/etc/passwd", resources(bundle) + "/link");
    ASSERT_EQ(std::system(("cd " + dir_.path().string() + " && zip -qry Linked.zip Linked.app").c_str()), 0);
    Result result = runProgram({player, dir_.pathOf("Linked.zip")}, env());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(lineCount(result.output), 1) << result.output;
    EXPECT_NE(result.output.find("symbolic link"), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(cache_.path() / "larkspin")) << "nothing is extracted";
}

TEST_F(MakerTools, AGameThatNamesItsFilesInOtherLetterCasePlays) {
    BundleLayout layout;
    layout.engineScript = readFile(std::string(LK_TEST_FIXTURES) + "/player/recorder.lua") + R"(
        local load = Project.new
        function Project:new()
            local project = load(self)
            function project:load(path)
                local scene = xml.loadFile(path .. "/Scenes/LEVEL.XML")
                note("xml", scene and scene.name)
                local image, w = platformWrappers.loadImageFromFile(path .. "/Images/Hero.PNG")
                note("image", w)
                note("sound", scenegraph.sound.new(path .. "/sounds/HIT.ogg") ~= nil)
                callbacks.gameDidEnd()
            end
            return project
        end
    )";
    std::string bundle = makeBundle(dir_, "Cased.app", layout);
    std::string project = resources(bundle) + "/game.gameproj";
    writeAt(project + "/scenes/level.xml", "<scene name=\"first\"/>");
    fs::create_directories(project + "/images");
    ASSERT_TRUE(lk::media::savePNG(lk::media::Bitmap(7, 3, 4), project + "/images/hero.png"));
    fs::create_directories(project + "/Sounds");
    writeOgg(project + "/Sounds/hit.ogg", 1, 22050, tone(2205, 1, 440, 0.5f, 22050));

    Player game(server_, {bundle});
    EXPECT_EQ(game.wait(20s), 0) << game.output();
    std::vector<std::string> record = game.record();
    for (const char* line : {"xml first", "image 7", "sound true"})
        EXPECT_NE(std::find(record.begin(), record.end(), line), record.end()) << line;
    std::string output = game.output();
    EXPECT_EQ(countOf(output, "other letter case"), 3) << output;
}

TEST_F(MakerTools, TheProjectLoadsFromItsFullPathHoweverTheBundleIsNamed) {
    BundleLayout layout;
    layout.engineScript = readFile(std::string(LK_TEST_FIXTURES) + "/player/recorder.lua") + R"(
        local new = Project.new
        function Project:new()
            local project = new(self)
            function project:load(path) print("load path " .. path) end
            return project
        end
    )";
    makeBundle(dir_, "Relative.app", layout);
    std::string command =
        "cd '" + dir_.path().string() + "' && exec '" + player + "' --quit-after 2 ./Relative.app";
    Result result = runProgram({"/bin/sh", "-c", command}, env(), 30s);
    EXPECT_EQ(result.status, 0) << result.output;
    std::string full = (dir_.path() / "Relative.app/Contents/Resources/game.gameproj").string();
    EXPECT_NE(result.output.find("load path " + full + "\n"), std::string::npos) << result.output;
}

TEST_F(MakerTools, CheckListsEachBrokenFileAndExitsWithOne) {
    std::string good = makeBundle(dir_, "Good.app", {});
    Result clean = runProgram({player, "--check", good}, env());
    EXPECT_EQ(clean.status, 0) << clean.output;
    EXPECT_NE(clean.output.find("0 problems"), std::string::npos) << clean.output;

    std::string bad = makeBundle(dir_, "Bad.app", {});
    std::string project = resources(bad) + "/game.gameproj";
    writeAt(project + "/hero.png", "\x89PNG\r\n\x1a\n broken");
    writeAt(project + "/scene.xml", "<scene><sound file=\"boom.ogg\"/></scene>");
    writeAt(resources(bad) + "/engine64.luo", doubleNumberChunk());
    Result broken = runProgram({player, "--check", bad}, env());
    EXPECT_EQ(broken.status, 1);
    std::string out = broken.output;
    EXPECT_EQ(countOf(out, "hero.png: cannot be decoded"), 1) << out;
    EXPECT_EQ(countOf(out, "scene.xml: names boom.ogg, which is not in the bundle"), 1) << out;
    EXPECT_EQ(countOf(out, "engine64.luo: compiled for 8-byte numbers; this player reads games built with "
                           "4-byte numbers"),
              1)
        << out;
    EXPECT_NE(out.find("3 problems"), std::string::npos) << out;
}

TEST_F(MakerTools, AnEngineScriptForAnotherNumberTypeIsRefusedAtStartUp) {
    BundleLayout layout;
    layout.engineScript = doubleNumberChunk();
    Result result = runProgram({player, makeBundle(dir_, "Doubles.app", layout)}, env());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(lineCount(result.output), 1) << result.output;
    EXPECT_NE(result.output.find("compiled for 8-byte numbers"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("bad header"), std::string::npos);
}

} // namespace
