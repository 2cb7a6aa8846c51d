// The larkspin-player binary on bundles the tests make: start-up order, window,
// errors, screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "engine/core/LKHostServices.h"
#include "engine/scenegraph/SGObject.h"
#include "platform/window/HiddenGLWindow.h"
#include "tests/player/app/PlayerProcess.h"

using namespace lk::test;
using namespace std::chrono_literals;

namespace {

class PlayerApp : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.ok()) << "no Xvfb"; }
    XServer server_;
    TempDir dir_;
};

const unsigned background = 0x0080ff; // the recorder's clear colour
const unsigned red = 0xff0000;

} // namespace

TEST_F(PlayerApp, StartsUpInOrderThenPlaysAndQuitsOnCtrlQ) {
    std::string bundle = makeBundle(dir_, "Game.app", {});
    Player player(server_, {bundle});
    ASSERT_TRUE(player.waitFor("play")) << player.output();
    std::vector<std::string> expected = {"engine script",        "setLuaState table", "Project:new",
                                         "load game.gameproj",   "reset true",        "setView table",
                                         "setScreenSize 480 320"};
    std::vector<std::string> record = player.record();
    ASSERT_GE(record.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(record[i].substr(0, expected[i].size()), expected[i]) << i;
    EXPECT_TRUE(player.waitFor("updateCurrentView"));
    player.keys("key ctrl+q");
    EXPECT_EQ(player.wait(), 0) << player.output();
    EXPECT_EQ(player.output().find("Lua Error"), std::string::npos) << player.output();
}

TEST_F(PlayerApp, TheGameEndingDuringPlayEndsTheProgram) {
    BundleLayout layout;
    layout.engineScript = readFile(std::string(LK_TEST_FIXTURES) + "/player/recorder.lua") +
                          "function play() note('play') callbacks.gameDidEnd() end";
    Player player(server_, {"--quit-after", "60", makeBundle(dir_, "Ends.app", layout)});
    EXPECT_EQ(player.wait(30s), 0) << player.output();
    EXPECT_EQ(player.record().back(), "play");
}

TEST_F(PlayerApp, ClosingTheWindowQuits) {
    Player player(server_, {makeBundle(dir_, "Game.app", {})});
    ASSERT_TRUE(player.waitFor("play"));
    ASSERT_TRUE(player.closeWindow());
    EXPECT_EQ(player.wait(), 0) << player.output();
}

TEST_F(PlayerApp, WindowGrowsToTheGameSizeAroundItsCentre) {
    Player player(server_, {makeBundle(dir_, "Game.app", {})}, {{"LK_GAME_SIZE", "1024x768"}});
    std::vector<int> before = player.geometry();
    ASSERT_EQ(before[2], 480);
    ASSERT_EQ(before[3], 320);
    ASSERT_TRUE(player.waitFor("setScreenSize 1024 768")) << player.output();
    // play() follows the resize.
    std::vector<std::string> record = player.record();
    ASSERT_TRUE(player.waitFor("play"));
    record = player.record();
    auto at = [&](const std::string& line) {
        return std::find(record.begin(), record.end(), line) - record.begin();
    };
    EXPECT_LT(at("setScreenSize 1024 768"), at("play"));
    std::vector<int> after = player.geometry();
    EXPECT_EQ(after[2], 1024);
    EXPECT_EQ(after[3], 768);
    EXPECT_EQ(after[0] + after[2] / 2, before[0] + before[2] / 2);
    EXPECT_EQ(after[1] + after[3] / 2, before[1] + before[3] / 2);
    player.keys("key ctrl+q");
    EXPECT_EQ(player.wait(), 0);
}

TEST_F(PlayerApp, WithoutAGameProjectQuitsAtOnceAndRunsNoScript) {
    BundleLayout layout;
    layout.gameProject = false;
    Player player(server_, {makeBundle(dir_, "Empty.app", layout)});
    EXPECT_EQ(player.wait(5s), 0) << player.output();
    EXPECT_TRUE(player.record().empty());
}

TEST_F(PlayerApp, ScreenshotHoldsTheGameFrameForBothBundleForms) {
    struct Case {
        const char* name;
        bool app;
        bool binaryPlist;
    };
    for (Case c : {Case{"Binary.app", true, true}, Case{"plain-folder", false, false}}) {
        SCOPED_TRACE(c.name);
        BundleLayout layout;
        layout.app = c.app;
        layout.plist = infoPlist(std::string("Named ") + c.name, c.binaryPlist);
        std::string png = dir_.pathOf(std::string(c.name) + ".png");
        Player player(server_, {"--screenshot", png, "--quit-after", "3", makeBundle(dir_, c.name, layout)});
        EXPECT_EQ(player.xdo("getwindowname " + player.window()), std::string("Named ") + c.name + "\n");
        EXPECT_EQ(player.wait(), 0) << player.output();
        Picture picture = readPicture(png);
        ASSERT_EQ(picture.width, 480);
        ASSERT_EQ(picture.height, 320);
        EXPECT_EQ(picture.at(0, 0), red); // the square at the lower-left corner
        EXPECT_EQ(picture.at(9, 9), red);
        EXPECT_EQ(picture.at(10, 10), background);
        EXPECT_EQ(picture.at(479, 319), background);
    }
}

TEST_F(PlayerApp, SavesUnderTheDataFolderInAFolderNamedAfterTheGame) {
    BundleLayout layout;
    layout.plist = infoPlist("Saved Game", false);
    layout.engineScript = "database.storeValueForKey('k', '1') callbacks.gameDidEnd()";
    TempDir data;
    Player player(server_, {makeBundle(dir_, "Saver.app", layout)},
                  {{"XDG_DATA_HOME", data.path().string()}});
    EXPECT_EQ(player.wait(), 0) << player.output();
    EXPECT_TRUE(std::filesystem::is_regular_file(data.path() / "larkspin/org.example.test/save.data"));
}

TEST_F(PlayerApp, UnplayableBundlesSayWhyInOneLineAndExitWithOne) {
    struct Case {
        const char* what;
        std::string bundle;
        const char* mentions;
    };
    BundleLayout noScript;
    std::string withoutScript = makeBundle(dir_, "NoScript.app", noScript);
    std::filesystem::remove(std::filesystem::path(withoutScript) / "Contents/Resources/engine64.luo");
    BundleLayout brokenPlist;
    brokenPlist.plist = "<?xml version=\"1.0\"?><plist><dict><key>CFBundleName";
    BundleLayout brokenScript;
    brokenScript.engineScript = "function (";
    std::vector<Case> cases = {
        {"missing folder", dir_.pathOf("Nowhere.app"), "Nowhere.app"},
        {"no engine script", withoutScript, "engine64.luo"},
        {"unreadable Info.plist", makeBundle(dir_, "BadPlist.app", brokenPlist), "Info.plist"},
        {"script Lua refuses", makeBundle(dir_, "BadScript.app", brokenScript), "engine script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player player(server_, {c.bundle});
        EXPECT_EQ(player.wait(10s), 1);
        std::string output = player.output();
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_EQ(output.rfind("larkspin-player: ", 0), 0u) << output;
        EXPECT_NE(output.find(c.mentions), std::string::npos) << output;
    }
}

TEST_F(PlayerApp, OpensNoLinksAGameAsksFor) {
    // An xdg-open of the test's own that leaves a mark when it runs.
    std::string mark = dir_.pathOf("opened");
    std::string opener = dir_.write("bin/xdg-open", "#!/bin/sh\necho \"$1\" > '" + mark + "'\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    BundleLayout layout;
    layout.engineScript = readFile(std::string(LK_TEST_FIXTURES) + "/player/recorder.lua") + R"(
        function play()
            platformWrappers.openExternalURL("https://example.com/")
            note("asked")
            callbacks.gameDidEnd()
        end
    )";
    Player player(server_, {makeBundle(dir_, "Links.app", layout)},
                  {{"PATH", dir_.pathOf("bin") + ":" + std::getenv("PATH")}});
    EXPECT_EQ(player.wait(), 0) << player.output();
    EXPECT_TRUE(player.waitFor("asked", 0, 0ms)) << player.output();
    // Time for an opener, had one been started, to leave its mark.
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(std::filesystem::exists(mark)) << readFile(mark);
}

TEST_F(PlayerApp, HelpVersionAndBadOptions) {
    std::string player = std::string(LK_BIN_DIR) + "/larkspin-player";
    Result help = runProgram({player, "--help"}, {});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--fullscreen", "--screenshot FILE", "--quit-after SECONDS", "--version"}) {
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    }
    Result version = runProgram({player, "--version"}, {});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("larkspin-player ", 0), 0u);
    Result noDisplay =
        runProgram({player, makeBundle(dir_, "Game.app", {})},
                   {{"DISPLAY", ":9999"}, {"SDL_VIDEODRIVER", "x11"}, {"ASAN_OPTIONS", "detect_leaks=0"}});
    EXPECT_EQ(noDisplay.status, 1);
    EXPECT_EQ(noDisplay.output.rfind("larkspin-player: cannot open a window", 0), 0u) << noDisplay.output;
    Result unwritable = runProgram({player, "--screenshot", dir_.pathOf("missing/shot.png"), "--quit-after",
                                    "0", makeBundle(dir_, "Shot.app", {})},
                                   {{"ASAN_OPTIONS", "detect_leaks=0"}});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.output.find("cannot write the screenshot"), std::string::npos) << unwritable.output;
    EXPECT_EQ(runProgram({player, "--quit-after", "soon"}, {}).status, 2);
    EXPECT_EQ(runProgram({player, "--bogus"}, {}).status, 2);
}

namespace {

// Which of red, green, blue or white a pixel of the fading splash is (dimmed by
// the fade, so by its dominant channels), or '?' for none of them.
char hueOf(unsigned rgb) {
    int r = rgb >> 16, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    auto high = [](int c) { return c > 60; };
    auto low = [](int c) { return c < 20; };
    if (high(r) && high(g) && high(b)) return 'w';
    if (high(r) && low(g) && low(b)) return 'r';
    if (low(r) && high(g) && low(b)) return 'g';
    if (low(r) && low(g) && high(b)) return 'b';
    return '?';
}

} // namespace

TEST_F(PlayerApp, SplashShowsDefaultPngTurnedClockwiseWhileItFades) {
    BundleLayout layout;
    layout.splash = true;
    std::string bundle = makeBundle(dir_, "Splash.app", layout);
    {
        lk::HiddenGLWindow probe(16, 16);
        ASSERT_TRUE(probe.ok()) << probe.error();
        SGImage* image = LKLoadImageFromFile((bundle + "/Contents/Resources/Default.png").c_str());
        if (!image) GTEST_SKIP() << "this build loads no images yet";
        image->release();
    }
    // Scaled, the splash and its window grow alike, and the screenshot keeps the splash's size.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"--scale", "2"}}) {
        SCOPED_TRACE(args.empty() ? "unscaled" : "--scale 2");
        std::string png = dir_.pathOf("splash" + std::to_string(args.size()) + ".png");
        args.insert(args.end(), {"--screenshot", png, "--quit-after", "0.4", bundle});
        Player player(server_, args);
        EXPECT_EQ(player.wait(), 0) << player.output();
        Picture picture = readPicture(png);
        ASSERT_EQ(picture.width, 480);
        // The 20 x 40 picture becomes 40 x 20, centred: its top edge is now on the right.
        EXPECT_EQ(hueOf(picture.at(250, 165)), 'r'); // was top-left
        EXPECT_EQ(hueOf(picture.at(250, 155)), 'g'); // was top-right
        EXPECT_EQ(hueOf(picture.at(230, 165)), 'b'); // was bottom-left
        EXPECT_EQ(hueOf(picture.at(230, 155)), 'w'); // was bottom-right
        EXPECT_EQ(picture.at(215, 160), 0x000000u);  // black around it
        EXPECT_EQ(picture.at(240, 175), 0x000000u);
    }
}

TEST_F(PlayerApp, AFrameTimerStartedInPlayTicksOnUntilStopped) {
    BundleLayout layout;
    layout.engineScript = recorderWithTimer(60) + R"(
        local ticks = 0
        function update(seconds)
            ticks = ticks + 1
            note("update", seconds > 0 and seconds < 0.5)
            if ticks == 5 then timer:stop() note("stopped") end
        end
    )";
    Player player(server_, {makeBundle(dir_, "Timer.app", layout)});
    ASSERT_TRUE(player.waitFor("stopped")) << player.output();
    // A few more frames' time: nothing ticks after the stop.
    std::this_thread::sleep_for(200ms);
    std::vector<std::string> record = player.record();
    auto play = std::find(record.begin(), record.end(), "play");
    ASSERT_NE(play, record.end());
    std::vector<std::string> ticks;
    for (auto it = play + 1; it != record.end(); ++it) {
        if (it->rfind("update", 0) == 0 || *it == "stopped") ticks.push_back(*it);
    }
    std::vector<std::string> expected(5, "update true");
    expected.push_back("stopped");
    EXPECT_EQ(ticks, expected);
    player.keys("key ctrl+q");
    EXPECT_EQ(player.wait(), 0);
}

TEST_F(PlayerApp, RedrawsAskedForByTheFrameTimerAreDrawnWithoutInput) {
    BundleLayout layout;
    layout.engineScript = readFile(std::string(LK_TEST_FIXTURES) + "/player/recorder.lua") + R"(
        local noteState = setLuaState
        function setLuaState(state) hostState = state noteState(state) end
        local drawFrame = Renderer.updateCurrentView
        function Renderer:updateCurrentView(view)
            note("drawn", clearColor[2])
            drawFrame(self, view)
        end
        function play()
            timer = luaObjc.class("LKTimer"):alloc():init()
            timer:setLuaState_(hostState)
            timer:startWithFramerate_luaFunction_(30, "update")
        end
        local ticks = 0
        function update()
            ticks = ticks + 1
            clearColor = {0, ticks / 10, 0}
            resetScene()
            Renderer.view:setNeedsDisplay()
            if ticks == 10 then timer:stop() end
        end
    )";
    std::string png = dir_.pathOf("redrawn.png");
    Player player(server_,
                  {"--screenshot", png, "--quit-after", "6", makeBundle(dir_, "Redraw.app", layout)});
    EXPECT_EQ(player.wait(30s), 0) << player.output();
    // Frames between the first and the last were drawn as they were asked for (a
    // loaded machine may merge two requests into one frame, never all of them).
    std::vector<std::string> record = player.record();
    EXPECT_TRUE(std::any_of(record.begin(), record.end(), [](const std::string& line) {
        return line.rfind("drawn 0.", 0) == 0;
    })) << player.output();
    EXPECT_TRUE(player.waitFor("drawn 1", 0, 0ms)) << player.output();
    Picture picture = readPicture(png);
    ASSERT_EQ(picture.width, 480);
    EXPECT_EQ(picture.at(240, 160), 0x00ff00u);
}

TEST_F(PlayerApp, AScriptDrawsFromTheBackgroundThreadWithItsOwnContext) {
    BundleLayout layout;
    layout.engineScript = readFile(std::string(LK_TEST_FIXTURES) + "/player/recorder.lua") + R"(
        function play()
            local view = Renderer.view
            view:setIsDrawingOnSeperateThread_(true)
            clearColor = {0, 1, 0}
            resetScene()
            Renderer:updateCurrentView(view)
            note("drawn on the background thread")
        end
    )";
    std::string png = dir_.pathOf("background.png");
    Player player(server_,
                  {"--screenshot", png, "--quit-after", "3", makeBundle(dir_, "Drawing.app", layout)}, {});
    EXPECT_EQ(player.wait(), 0) << player.output();
    EXPECT_TRUE(player.waitFor("drawn on the background thread", 0, 0ms));
    EXPECT_EQ(player.output().find("no OpenGL context"), std::string::npos) << player.output();
    Picture picture = readPicture(png);
    ASSERT_EQ(picture.width, 480);
    EXPECT_EQ(picture.at(240, 160), 0x00ff00u);
    EXPECT_EQ(picture.at(5, 5), red);
}

TEST_F(PlayerApp, FullScreenOptionStartsPlayInFullScreen) {
    Player player(server_, {"--fullscreen", makeBundle(dir_, "Full.app", {})});
    ASSERT_TRUE(player.waitFor("play")) << player.output();
    // The view takes the screen's size, on a server without a window manager too.
    EXPECT_TRUE(player.waitFor("setScreenSize 1280 1024"));
    player.keys("key ctrl+q");
    EXPECT_EQ(player.wait(), 0);
}
