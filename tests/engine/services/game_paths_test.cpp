#include <gtest/gtest.h>

#include "engine/services/LKGamePaths.h"
#include "tests/support/Capture.h"
#include "tests/support/TempDir.h"

using lk::test::TempDir;

namespace {

class GamePaths : public ::testing::Test {
protected:
    void SetUp() override {
        lk::clearGameRoots();
        bundle.write("Game.gameproj/Images/Hero.png", "png");
        bundle.write("Game.gameproj/sounds/hit.ogg", "ogg");
        lk::addGameRoot(bundle.pathOf(""));
    }
    void TearDown() override { lk::clearGameRoots(); }

    TempDir bundle;
    TempDir outside;
};

TEST_F(GamePaths, FindsFilesNamedInOtherLetterCase) {
    struct Case {
        const char* asWritten;
        const char* onDisk;
    };
    const Case cases[] = {
        {"Game.gameproj/Images/Hero.png", "Game.gameproj/Images/Hero.png"},
        {"game.gameproj/images/hero.PNG", "Game.gameproj/Images/Hero.png"},
        {"Game.gameproj/Sounds/Hit.ogg", "Game.gameproj/sounds/hit.ogg"},
        {"GAME.GAMEPROJ//SOUNDS/HIT.OGG", "Game.gameproj/sounds/hit.ogg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lk::resolveGamePath(bundle.pathOf(c.asWritten)), bundle.pathOf(c.onDisk)) << c.asWritten;
    }
}

TEST_F(GamePaths, LogsOncePerPathResolvedByCase) {
    auto err = lk::test::captureStderr();
    std::string asked = bundle.pathOf("Game.gameproj/Images/HERO.png");
    lk::resolveGamePath(asked);
    lk::resolveGamePath(asked);
    lk::resolveGamePath(bundle.pathOf("Game.gameproj/Images/Hero.png"));
    std::string text = err.text();
    EXPECT_EQ(lk::test::countOf(text, "other letter case"), 1) << text;
    EXPECT_NE(text.find(asked), std::string::npos);
}

TEST_F(GamePaths, LeavesMissingAndOutsidePathsAsWritten) {
    outside.write("Other.png", "png");
    const std::string paths[] = {
        bundle.pathOf("Game.gameproj/Images/Villain.png"),
        bundle.pathOf("Game.gameproj/Images/Hero.png/x"),
        outside.pathOf("other.png"),
        bundle.pathOf("Game.gameproj/../game.gameproj/images/hero.png"),
        "",
    };
    for (const std::string& path : paths) EXPECT_EQ(lk::resolveGamePath(path), path);
}

TEST_F(GamePaths, SeesFilesAddedAfterTheFolderWasRead) {
    lk::resolveGamePath(bundle.pathOf("game.gameproj/images/hero.png"));
    bundle.write("Game.gameproj/Images/Late.png", "png");
    EXPECT_EQ(lk::resolveGamePath(bundle.pathOf("game.gameproj/images/late.png")),
              bundle.pathOf("Game.gameproj/Images/Late.png"));
}

} // namespace
