#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/media/Bitmap.h"
#include "platform/media/ImageCodec.h"
#include "player/bundle/LKBundleCheck.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempDir.h"

using lk::test::TempDir;

namespace {

// A resources folder whose every file loads: engine script, picture, sound and a
// scene that names both in other letter case.
void writeGoodBundle(const TempDir& dir) {
    std::filesystem::create_directories(dir.pathOf("Game.gameproj/Images"));
    std::filesystem::create_directories(dir.pathOf("Game.gameproj/Sounds"));
    lk::media::Bitmap picture(4, 4, 4);
    ASSERT_TRUE(lk::media::savePNG(picture, dir.pathOf("Default.png")));
    ASSERT_TRUE(lk::media::savePNG(picture, dir.pathOf("Game.gameproj/Images/Hero.png")));
    lk::test::writeOgg(dir.pathOf("Game.gameproj/Sounds/hit.ogg"), 1, 22050,
                       lk::test::tone(2205, 1, 440, 0.5f, 22050));
    dir.write("Game.gameproj/scene.xml",
              "<scene><actor image=\"images/hero.PNG\"><sound>Sounds/Hit.ogg</sound></actor></scene>");
    const unsigned char header[] = {0x1b, 'L', 'u', 'a', 0x51, 0, 1, 4, 8, 4, 4, 0};
    dir.write("engine64.luo", std::string(reinterpret_cast<const char*>(header), sizeof(header)));
}

bool mentions(const LKBundleCheckReport& report, const std::string& path, const std::string& what) {
    for (const LKBundleProblem& problem : report.problems) {
        if (problem.path == path && problem.what.find(what) != std::string::npos) return true;
    }
    return false;
}

TEST(BundleCheck, AGameWhoseFilesAllLoadHasNoProblems) {
    TempDir dir;
    writeGoodBundle(dir);
    // Our compiler's output for an empty chunk, so the chunk loads too.
    ASSERT_EQ(std::system((std::string(LK_BIN_DIR "/luac") + " -o " + dir.pathOf("engine64.luo") + " " +
                           dir.write("empty.lua", ""))
                              .c_str()),
              0);
    LKBundleCheckReport report = LKCheckResources(dir.path().string());
    for (const LKBundleProblem& problem : report.problems)
        ADD_FAILURE() << problem.path << ": " << problem.what;
    EXPECT_EQ(report.filesChecked, 5u);
}

TEST(BundleCheck, ListsEachBrokenFileOnce) {
    TempDir dir;
    writeGoodBundle(dir);
    dir.write("Game.gameproj/Images/Broken.png", "\x89PNG\r\n\x1a\n not really");
    dir.write("Game.gameproj/level.xml", "<level music=\"Sounds/theme.ogg\"><unclosed></level>");
    dir.write("Game.gameproj/menu.xml", "<menu><button sound=\"Sounds/missing.ogg\"/></menu>");
    dir.write("Game.gameproj/Sounds/noise.ogg", "OggS but not really");
    const unsigned char doubles[] = {0x1b, 'L', 'u', 'a', 0x51, 0, 1, 4, 8, 4, 8, 0};
    dir.write("engine64.luo", std::string(reinterpret_cast<const char*>(doubles), sizeof(doubles)));

    LKBundleCheckReport report = LKCheckResources(dir.path().string());
    EXPECT_TRUE(mentions(report, dir.pathOf("Game.gameproj/Images/Broken.png"), "cannot be decoded"));
    EXPECT_TRUE(mentions(report, dir.pathOf("Game.gameproj/level.xml"), "not well-formed"));
    EXPECT_TRUE(mentions(report, dir.pathOf("Game.gameproj/menu.xml"), "names Sounds/missing.ogg"));
    EXPECT_TRUE(mentions(report, dir.pathOf("Game.gameproj/Sounds/noise.ogg"), "cannot be decoded as sound"));
    EXPECT_TRUE(mentions(report, dir.pathOf("engine64.luo"), "compiled for 8-byte numbers"));
    EXPECT_EQ(report.problems.size(), 5u);
}

TEST(BundleCheck, AFolderWithoutEngineScriptSaysSo) {
    TempDir dir;
    dir.write("Game.gameproj/scene.xml", "<scene/>");
    LKBundleCheckReport report = LKCheckResources(dir.path().string());
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_NE(report.problems[0].what.find("no engine script"), std::string::npos);
}

} // namespace
