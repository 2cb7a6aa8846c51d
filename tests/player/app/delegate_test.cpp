// The application delegate in this process: the tear-down order on a second
// makeNewLuaState and the save path.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "engine/bridge/LKLuaState.h"
#include "player/app/Larkspin_PlayerAppDelegate.h"
#include "player/classes/PlayerClasses.h"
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

    std::unique_ptr<Larkspin_PlayerAppDelegate> launch(const std::string& bundleName) {
        dir_.write("Game.app/Contents/Resources/engine64.luo",
                   lk::test::readFile(std::string(LK_TEST_FIXTURES) + "/player/recorder.lua"));
        dir_.write("Game.app/Contents/Info.plist", lk::test::infoPlist(bundleName, true));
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

TEST_F(Delegate, SavePathIsAFolderNamedAfterTheBundleUnderTheDataFolder) {
    struct Case {
        const char* name;
        const char* folder;
    };
    for (Case c : {Case{"My Game", "My Game"}, Case{"../../escape", ".._.._escape"}, Case{"..", "_.."}}) {
        auto delegate = launch(c.name);
        std::optional<std::string> path = delegate->savePath();
        ASSERT_TRUE(path);
        EXPECT_EQ(*path, dir_.pathOf(std::string("data/") + c.folder + "/save.data"));
        EXPECT_TRUE(std::filesystem::is_directory(dir_.pathOf(std::string("data/") + c.folder)));
        EXPECT_EQ(delegate->savePath(), path); // the same on later runs
    }
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", dir_.pathOf("home").c_str(), 1);
    EXPECT_EQ(launch("Game")->savePath(), dir_.pathOf("home/.local/share/Game/save.data"));
}
