// The application delegate in this process: the tear-down order on a second
// makeNewLuaState and the save path.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "engine/bridge/LKLuaState.h"
#include "platform/runtime/String.h"
#include "player/app/Larkspin_PlayerAppDelegate.h"
#include "player/classes/PlayerClasses.h"
#include "tests/support/Capture.h"
#include "tests/support/Plist.h"
#include "tests/support/TempDir.h"

using lk::test::TempDir;

namespace {

class Delegate : public ::testing::Test {
protected:
    void SetUp() override {
        lk::registerPlayerClasses();
        lk::registerGameViewClass();
        record_ = dir_.pathOf("record.txt");
        setenv("LK_RECORD", record_.c_str(), 1);
        setenv("XDG_DATA_HOME", dir_.pathOf("data").c_str(), 1);
    }

    std::unique_ptr<Larkspin_PlayerAppDelegate> launch(const std::string& bundleName,
                                                       const std::string& identifier = "org.example.test") {
        dir_.write("Game.app/Contents/Resources/engine64.luo",
                   lk::test::readFile(std::string(LK_TEST_FIXTURES) + "/player/recorder.lua"));
        dir_.write("Game.app/Contents/Info.plist", lk::test::infoPlist(bundleName, true, identifier));
        std::filesystem::create_directories(dir_.path() / "Game.app/Contents/Resources/game.gameproj");
        std::string error;
        auto bundle = lk::Bundle::open(dir_.pathOf("Game.app"), &error);
        EXPECT_TRUE(bundle) << error;
        auto delegate = std::make_unique<Larkspin_PlayerAppDelegate>(std::move(*bundle));
        return delegate;
    }

    std::vector<std::string> record() const {
        std::vector<std::string> lines;
        std::istringstream in(lk::test::readFile(record_));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    TempDir dir_;
    std::string record_;
};

} // namespace

TEST_F(Delegate, ASecondLuaStateTearsTheFirstDownInOrder) {
    auto delegate = launch("Game");
    std::string error;
    ASSERT_TRUE(delegate->applicationDidFinishLaunching(&error)) << error;
    ASSERT_TRUE(delegate->fadingOut());
    LKLuaState* first = delegate->luaState();
    std::size_t from = record().size();
    delegate->makeNewLuaState();
    EXPECT_NE(delegate->luaState(), nullptr);
    std::vector<std::string> lines = record();
    std::vector<std::string> after(lines.begin() + from, lines.end());
    ASSERT_GE(after.size(), 6u);
    after[5] = after[5].substr(0, after[5].find(':'));
    EXPECT_EQ(after, (std::vector<std::string>{"switchToScene nil", "removeCurrentView", "freeGLAssets",
                                               "setLuaState", "engine script", "setLuaState table"}));
    // The view no longer points at the state that went.
    EXPECT_NE(delegate->gameView()->luaState(), first);
    // The tear-down left the main thread on the window's own context.
    EXPECT_EQ(SDL_GL_GetCurrentContext(), delegate->window()->mainContext());
}

TEST_F(Delegate, SavePathIsAFolderNamedAfterTheGameUnderTheDataFolder) {
    struct Case {
        std::string identifier;
        std::string name;
        std::string folder; // below data/larkspin/
    };
    // 86 three-byte characters: 258 bytes, over what one file name may hold.
    std::string longName;
    for (int i = 0; i < 86; ++i) longName += "\xe9\x9f\xb3";
    std::vector<Case> cases = {
        {"org.example.one", "My Game", "org.example.one"},
        {"", "My Game", "My Game"},
        {"", "../../escape", ".._.._escape"},
        {"..", "Name", "_.."},
        {"", "", "Game"}, // the folder's name without .app
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier + " / " + c.name);
        auto delegate = launch(c.name, c.identifier);
        std::optional<std::string> path = delegate->savePath();
        ASSERT_TRUE(path);
        EXPECT_EQ(*path, dir_.pathOf("data/larkspin/" + c.folder + "/save.data"));
        EXPECT_TRUE(std::filesystem::is_directory(dir_.pathOf("data/larkspin/" + c.folder)));
        EXPECT_EQ(delegate->savePath(), path); // the same on later runs
    }

    std::filesystem::path longPath = *launch(longName, "")->savePath();
    std::string folder = longPath.parent_path().filename().string();
    EXPECT_LE(folder.size(), 255u);
    EXPECT_TRUE(lk::isValidUTF8(folder.data(), folder.size())) << folder;
    EXPECT_EQ(folder.rfind(longName.substr(0, 3 * 79), 0), 0u) << folder;
    EXPECT_TRUE(std::filesystem::is_directory(longPath.parent_path()));
    // Another long name with the same start gets a folder of its own.
    std::string otherName = longName.substr(0, longName.size() - 3) + "x";
    EXPECT_NE(launch(otherName, "")->savePath(), longPath.string());

    unsetenv("XDG_DATA_HOME");
    setenv("HOME", dir_.pathOf("home").c_str(), 1);
    EXPECT_EQ(launch("Game", "")->savePath(), dir_.pathOf("home/.local/share/larkspin/Game/save.data"));
}

TEST_F(Delegate, ASaveAtTheOldPlaceMovesOnceWithOneLine) {
    std::string old = dir_.write("data/Old Game/save.data", "saved values");
    dir_.write("data/Old Game/save.data-journal", "journal");
    std::string moved;
    {
        lk::test::CapturedOutput err = lk::test::captureStderr();
        moved = *launch("Old Game", "org.example.old")->savePath();
        std::string said = err.text();
        EXPECT_EQ(lk::test::countOf(said, "Moved the saved values"), 1) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    EXPECT_EQ(moved, dir_.pathOf("data/larkspin/org.example.old/save.data"));
    EXPECT_EQ(lk::test::readFile(moved), "saved values");
    EXPECT_EQ(lk::test::readFile(moved + "-journal"), "journal");
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_FALSE(std::filesystem::exists(dir_.pathOf("data/Old Game")));

    // A save at the old place that turns up again later does not replace the moved one.
    dir_.write("data/Old Game/save.data", "other values");
    lk::test::CapturedOutput err = lk::test::captureStderr();
    EXPECT_EQ(launch("Old Game", "org.example.old")->savePath(), moved);
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(lk::test::readFile(moved), "saved values");
}
