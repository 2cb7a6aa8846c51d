// The minimal game of examples/minimal, as the build assembles it, played in
// the real player with real X input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <regex>
#include <thread>

#include "tests/player/app/PlayerProcess.h"

using namespace lk::test;
using namespace std::chrono_literals;

namespace {

const unsigned heroYellow = 0xffcc00;

TEST(MinimalGame, ArrowKeysAndTheMouseMoveTheHeroAndTheStartsAreSaved) {
    XServer server;
    ASSERT_TRUE(server.ok()) << "no Xvfb";
    TempDir dir;
    // Sound goes to a file through OpenAL Soft's wave backend.
    std::string sound = dir.pathOf("sound.wav");
    std::string config =
        dir.write("alsoft.conf", "[general]\nsample-type=int16\nchannels=mono\n[wave]\nfile=" + sound + "\n");
    std::map<std::string, std::string> env{
        {"XDG_DATA_HOME", dir.pathOf("data")}, {"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", config}};
    std::string shot = dir.pathOf("shot.png");
    {
        Player game(server, {"--screenshot", shot, LK_MINIMAL_BUNDLE}, env);
        ASSERT_TRUE(game.waitForOutput("minimal: start 1")) << game.output();
        // Held for a while: the hero walks right, then up, from the centre (240, 160).
        // A loaded machine may hand both key events over in one frame, so the walk
        // is repeated until it shows.
        const std::string heroAt = R"(minimal: hero at (\d+) (\d+))";
        std::size_t reports = 0;
        auto walk = [&](const std::string& key, int coordinate, int beyond) {
            std::optional<std::vector<std::string>> at;
            for (int attempt = 0; attempt < 10; ++attempt) {
                game.keys("keydown " + key);
                std::this_thread::sleep_for(400ms);
                game.keys("keyup " + key);
                at = game.waitForOutput(heroAt, ++reports);
                if (!at || std::stoi((*at)[coordinate]) > beyond) break;
            }
            return at;
        };
        auto right = walk("Right", 1, 250);
        ASSERT_TRUE(right) << game.output();
        EXPECT_GT(std::stoi((*right)[1]), 250) << game.output();
        EXPECT_EQ(std::stoi((*right)[2]), 160) << game.output();
        auto up = walk("Up", 2, 170);
        ASSERT_TRUE(up) << game.output();
        EXPECT_GT(std::stoi((*up)[2]), 170) << game.output();

        // A click on the pixel 100 from the left and 50 from the top: the game counts
        // y from the bottom row, which is 0.
        game.xdo("mousemove --window " + game.window() + " 100 50 click 1");
        auto clicked = game.waitForOutput(heroAt, ++reports);
        ASSERT_TRUE(clicked) << game.output();
        EXPECT_EQ((*clicked)[0], "minimal: hero at 100 269");
        std::this_thread::sleep_for(200ms); // a few frames with the hero at its new place
        ASSERT_TRUE(game.closeWindow());
        EXPECT_EQ(game.wait(), 0) << game.output();
        EXPECT_EQ(game.output().find("Lua Error"), std::string::npos) << game.output();
    }
    // Each step sounded: the output is not silent.
    std::string samples = readFile(sound);
    ASSERT_GT(samples.size(), 44u);
    int loudest = 0;
    for (std::size_t i = 44; i + 1 < samples.size(); i += 2) {
        int value = static_cast<int16_t>(static_cast<unsigned char>(samples[i]) | samples[i + 1] << 8);
        loudest = std::max(loudest, std::abs(value));
    }
    EXPECT_GT(loudest, 1000);

    Picture picture = readPicture(shot);
    ASSERT_EQ(picture.width, 480);
    EXPECT_EQ(picture.at(100, 269), heroYellow);
    EXPECT_NE(picture.at(240, 160), heroYellow);

    Player again(server, {LK_MINIMAL_BUNDLE}, env);
    EXPECT_TRUE(again.waitForOutput("minimal: start 2")) << again.output();
    ASSERT_TRUE(again.closeWindow());
    EXPECT_EQ(again.wait(), 0) << again.output();
}

// On the 1280 x 1024 screen the 480 x 320 world is drawn twice its size with
// its lower-left corner at (160, 192), black around it, and clicks land in it.
TEST(MinimalGame, InFullScreenTheWorldStaysWholeAndClicksLandInIt) {
    XServer server;
    ASSERT_TRUE(server.ok()) << "no Xvfb";
    TempDir dir;
    std::map<std::string, std::string> env{{"XDG_DATA_HOME", dir.pathOf("data")}, {"ALSOFT_DRIVERS", "null"}};
    std::string shot = dir.pathOf("shot.png");
    Player game(server, {"--fullscreen", "--screenshot", shot, LK_MINIMAL_BUNDLE}, env);
    ASSERT_TRUE(game.waitForOutput("minimal: start 1")) << game.output();
    // The screen pixel (400, 300) from the top is (400, 723) from the bottom:
    // world (120, 265.5). Clicked again until the game has the screen's size.
    std::optional<std::vector<std::string>> clicked;
    for (std::size_t reports = 1; reports <= 10; ++reports) {
        game.xdo("mousemove 400 300 click 1");
        clicked = game.waitForOutput(R"(minimal: hero at (\d+) (\d+))", reports);
        if (!clicked || (*clicked)[0] == "minimal: hero at 120 265") break;
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(clicked) << game.output();
    EXPECT_EQ((*clicked)[0], "minimal: hero at 120 265") << game.output();
    std::this_thread::sleep_for(200ms); // a few frames with the hero at its new place
    game.keys("key ctrl+q");
    ASSERT_EQ(game.wait(), 0) << game.output();

    Picture picture = readPicture(shot);
    ASSERT_EQ(picture.width, 1280);
    ASSERT_EQ(picture.height, 1024);
    EXPECT_EQ(picture.at(400, 723), heroYellow);
    for (auto [x, y] : {std::pair{5, 5}, {159, 512}, {1121, 512}, {640, 191}, {640, 833}})
        EXPECT_EQ(picture.at(x, y), 0u) << x << "," << y;
    for (auto [x, y] : {std::pair{160, 192}, {640, 512}, {1119, 831}}) {
        EXPECT_NE(picture.at(x, y), 0u) << x << "," << y;
        EXPECT_NE(picture.at(x, y), heroYellow) << x << "," << y;
    }
}

} // namespace
