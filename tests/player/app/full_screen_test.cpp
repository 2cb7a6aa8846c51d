// Full screen through the real player, on a server with no window manager and on
// one whose window manager honours full-screen requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "tests/player/app/PlayerProcess.h"
#include "tests/support/TinyWindowManager.h"

using namespace lk::test;
using namespace std::chrono_literals;

namespace {

const unsigned background = 0x0080ff; // the recorder's clear colour
const unsigned red = 0xff0000;

// Polls the window's geometry until it is want; the last one read.
std::vector<int> waitForGeometry(Player& player, const std::vector<int>& want) {
    std::vector<int> seen;
    for (auto deadline = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(50ms)) {
        seen = player.geometry();
        if (seen == want) break;
    }
    return seen;
}

struct Desktop {
    const char* name;
    bool windowManager;
};
const Desktop desktops[] = {{"no window manager", false}, {"a window manager", true}};

class FullScreen : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.ok()) << "no Xvfb";
        if (GetParam().windowManager) {
            manager_ = std::make_unique<TinyWindowManager>(server_.display());
            ASSERT_TRUE(manager_->ok());
        }
    }
    XServer server_;
    std::unique_ptr<TinyWindowManager> manager_;
    TempDir dir_;
};

} // namespace

TEST_P(FullScreen, TheOptionCoversTheScreenAndTheScreenshotShowsAllOfIt) {
    std::string png = dir_.pathOf("full.png");
    Player player(server_, {"--fullscreen", "--screenshot", png, makeBundle(dir_, "Full.app", {})});
    ASSERT_TRUE(player.waitFor("play")) << player.output();
    EXPECT_EQ(waitForGeometry(player, {0, 0, 1280, 1024}), (std::vector<int>{0, 0, 1280, 1024}));
    ASSERT_TRUE(player.waitFor("setScreenSize 1280 1024")) << player.output();
    // A frame drawn at the full size before quitting.
    std::vector<std::string> record = player.record();
    std::size_t resized = std::find(record.begin(), record.end(), "setScreenSize 1280 1024") - record.begin();
    ASSERT_TRUE(player.waitFor("updateCurrentView", resized)) << player.output();
    player.keys("key ctrl+q");
    ASSERT_EQ(player.wait(), 0) << player.output();
    Picture picture = readPicture(png);
    ASSERT_EQ(picture.width, 1280);
    ASSERT_EQ(picture.height, 1024);
    // The square at the screen's lower-left, the clear colour everywhere else.
    EXPECT_EQ(picture.at(0, 0), red);
    EXPECT_EQ(picture.at(9, 9), red);
    for (auto [x, y] :
         {std::pair{10, 10}, {640, 512}, {1279, 1023}, {0, 1023}, {1279, 0}, {479, 319}, {480, 320}})
        EXPECT_EQ(picture.at(x, y), background) << x << "," << y;
}

TEST_P(FullScreen, ShortcutsEnterAndLeaveRestoringTheWindow) {
    Player player(server_, {makeBundle(dir_, "Toggle.app", {})});
    ASSERT_TRUE(player.waitFor("play")) << player.output();
    std::vector<int> windowed = player.geometry();
    ASSERT_EQ(windowed[2], 480);
    ASSERT_EQ(windowed[3], 320);
    for (const char* shortcut : {"F11", "alt+Return"}) {
        SCOPED_TRACE(shortcut);
        std::size_t from = player.record().size();
        player.keys(std::string("key ") + shortcut);
        EXPECT_TRUE(player.waitFor("setScreenSize 1280 1024", from)) << player.output();
        EXPECT_EQ(waitForGeometry(player, {0, 0, 1280, 1024}), (std::vector<int>{0, 0, 1280, 1024}));
        from = player.record().size();
        player.keys(std::string("key ") + shortcut);
        EXPECT_TRUE(player.waitFor("setScreenSize 480 320", from)) << player.output();
        EXPECT_EQ(waitForGeometry(player, windowed), windowed);
    }
    // The shortcuts never reach the script; Alt alone is a modifier the script sees.
    for (const std::string& line : player.record()) {
        if (line.rfind("key", 0) == 0) {
            EXPECT_TRUE(line == "keyDown alt" || line == "keyUp alt") << line;
        }
    }
    player.keys("key ctrl+q");
    EXPECT_EQ(player.wait(), 0) << player.output();
}

INSTANTIATE_TEST_SUITE_P(Desktops, FullScreen, ::testing::ValuesIn(desktops), [](const auto& info) {
    return info.param.windowManager ? "WithWindowManager" : "Bare";
});
