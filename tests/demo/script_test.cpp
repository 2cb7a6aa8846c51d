// The demo's engine script played without the player: tools/drive.lua does
// the player's start-up calls and then runs frames, with input events at
// given frames, in a real engine state (larkspin-lua) drawing into a hidden
// window.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <regex>
#include <string>

#include "tests/demo/DemoHarness.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using lk::demo::Process;

struct DriveResult {
    std::string output;
    int status = -1;
    std::map<std::string, std::string> result; // the fields of drive.lua's result line

    int number(const std::string& field) const {
        auto found = result.find(field);
        return found == result.end() ? -1 : std::atoi(found->second.c_str());
    }
};

DriveResult drive(const lk::test::TempDir& dir, int frames, const std::string& events,
                  const std::map<std::string, std::string>& environment, const std::string& screenshot = "") {
    std::vector<std::string> argv{lk::demo::binDir() + "/larkspin-lua", "--save", dir.pathOf("save.data"),
                                  "--gl"};
    if (!screenshot.empty()) {
        argv.push_back("--screenshot");
        argv.push_back(screenshot);
    }
    argv.push_back(lk::demo::sourceDir() + "/examples/demo/tools/drive.lua");
    argv.push_back(lk::demo::demoBundle());
    argv.push_back(std::to_string(frames));
    argv.push_back(events);
    auto env = environment;
    // A sanitizer build of the runner unloads the GL driver on exit, whose own
    // allocations then look leaked; those are not what these tests check.
    env["ASAN_OPTIONS"] = "detect_leaks=0";
    Process process(argv, env);
    DriveResult run;
    run.status = process.wait(240s).value_or(-1);
    run.output = process.output();
    std::smatch line;
    if (std::regex_search(run.output, line, std::regex("result ([^\n]*)"))) {
        std::string fields = line[1];
        std::regex field("(\\w+)=(\\S+)");
        for (auto it = std::sregex_iterator(fields.begin(), fields.end(), field);
             it != std::sregex_iterator(); ++it) {
            run.result[(*it)[1]] = (*it)[2];
        }
    }
    return run;
}

} // namespace

// Title, a launch straight up (test mode), bricks broken, the paddle moved
// away so the only ball is lost, game over: the score is saved as the high
// score and the title shows it on the next visit.
TEST(DemoScript, TestModeGameEndsAndSavesTheHighScore) {
    lk::test::TempDir dir;
    DriveResult run = drive(dir, 420,
                            "30:keyDown:space,31:keyUp:space," // title -> play
                            "80:keyDown:space,81:keyUp:space," // launch
                            "200:keyDown:right",               // leave the ball to fall
                            {{"LARKSPIN_DEMO_TEST", "1"}});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.result["scene"], "gameover") << run.output;
    EXPECT_NE(run.output.find("demo: scene play"), std::string::npos) << run.output;
    int score = run.number("score");
    EXPECT_GT(score, 0) << run.output;
    EXPECT_EQ(lk::demo::savedValue(dir.pathOf("save.data"), "highScore"), std::to_string(score));
    EXPECT_EQ(lk::demo::savedValue(dir.pathOf("save.data"), "gamesPlayed"), "1");

    // A worse game leaves the high score alone.
    DriveResult second = drive(dir, 200, "30:keyDown:space,80:keyDown:esc", {{"LARKSPIN_DEMO_TEST", "1"}});
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(second.result["scene"], "gameover") << second.output;
    EXPECT_EQ(second.number("score"), 0);
    EXPECT_EQ(lk::demo::savedValue(dir.pathOf("save.data"), "highScore"), std::to_string(score));
    EXPECT_EQ(lk::demo::savedValue(dir.pathOf("save.data"), "gamesPlayed"), "2");
}

// The paddle follows the arrow keys and the mouse, in game units.
TEST(DemoScript, PaddleFollowsKeysAndMouse) {
    struct Case {
        const char* name;
        const char* events;
        int paddle;
    } cases[] = {
        {"still", "30:keyDown:space", 240},
        {"left for 20 frames", "30:keyDown:space,80:keyDown:left,100:keyUp:left", 120},
        {"right to the wall", "30:keyDown:space,40:keyDown:right", 448},
        {"mouse", "30:keyDown:space,80:mouseMoved:100;50", 100},
    };
    for (const auto& c : cases) {
        lk::test::TempDir dir;
        DriveResult run = drive(dir, 110, c.events, {{"LARKSPIN_DEMO_TEST", "1"}});
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.output;
        EXPECT_EQ(run.result["scene"], "play") << c.name;
        EXPECT_NEAR(run.number("paddle"), c.paddle, 2) << c.name;
    }
}

// The play scene as drawn: five rows of bricks in their colours over the
// dark tiled background, the paddle where the keys moved it, the lives.
TEST(DemoScript, PlaySceneScreenshot) {
    lk::test::TempDir dir;
    std::string png = dir.pathOf("play.png");
    DriveResult run = drive(dir, 110, "30:keyDown:space,80:keyDown:left,100:keyUp:left",
                            {{"LARKSPIN_DEMO_TEST", "1"}}, png);
    ASSERT_EQ(run.status, 0) << run.output;
    if (run.number("images") <= 0) GTEST_SKIP() << "this host loads no images yet";
    lk::demo::Picture picture = lk::demo::loadPNG(png);
    ASSERT_FALSE(picture.empty());
    lk::demo::GameView view{picture};
    auto channels = [](unsigned rgb) {
        return std::array<int, 3>{int(rgb >> 16), int(rgb >> 8 & 255), int(rgb & 255)};
    };
    // Brick rows from the top: red, orange, yellow, green, blue (the centre of a brick).
    const std::array<int, 3> rows[] = {
        {242, 76, 76}, {242, 166, 51}, {230, 230, 76}, {76, 217, 102}, {76, 153, 242}};
    for (int row = 0; row < 5; ++row) {
        auto c = channels(view.at(42 + 44 * 2, 270 - row * 20));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], rows[row][i], 40) << "row " << row << " channel " << i;
    }
    // Background: dark blue.
    auto back = channels(view.at(300, 120));
    EXPECT_LT(back[0], 60);
    EXPECT_GT(back[2], back[0]);
    // The paddle (light blue) is left of the centre, none of it right of it.
    auto isPaddle = [&](unsigned rgb) {
        auto c = channels(rgb);
        return c[2] > 170 && c[1] > 120 && c[0] < 170;
    };
    int left = 0, right = 0;
    for (int x = 0; x < 480; ++x) (x < 240 ? left : right) += isPaddle(view.at(x, 24));
    EXPECT_GT(left, 40);
    EXPECT_EQ(right, 0);
    // Lives: one heart in test mode, where the replicator would put a second.
    auto heart = channels(view.at(14, 306)), noHeart = channels(view.at(32, 306));
    EXPECT_GT(heart[0], 180);
    EXPECT_LT(heart[1], 140);
    EXPECT_LT(noHeart[0], 100);
}

// The title as drawn: the game's name in its yellow text, over the dark
// background, after the fade-in.
TEST(DemoScript, TitleSceneScreenshot) {
    lk::test::TempDir dir;
    std::string png = dir.pathOf("title.png");
    DriveResult run = drive(dir, 40, "", {}, png);
    ASSERT_EQ(run.status, 0) << run.output;
    if (run.number("images") <= 0) GTEST_SKIP() << "this host loads no images yet";
    lk::demo::Picture picture = lk::demo::loadPNG(png);
    ASSERT_FALSE(picture.empty());
    lk::demo::GameView view{picture};
    auto isYellow = [](unsigned rgb) {
        return (rgb >> 16) > 200 && (rgb >> 8 & 255) > 160 && (rgb & 255) < 140;
    };
    int yellow = 0, beside = 0;
    for (int y = 208; y < 250; ++y) {
        for (int x = 80; x < 400; ++x) yellow += isYellow(view.at(x, y));
        for (int x = 0; x < 60; ++x) beside += isYellow(view.at(x, y));
    }
    EXPECT_GT(yellow, 500) << "the title text";
    EXPECT_EQ(beside, 0) << "nothing yellow left of it";
}

// Attract mode plays by itself: from the title into games and back to the
// title again, breaking bricks and making sounds, with no script error; and
// from the second title visit on, no visit finds more live scene-graph
// handles or textures than the one before (what make soak checks over
// minutes in real time, here over two minutes of game time: attract games
// end within 45 s, so that holds three visits at least).
TEST(DemoScript, AttractModeGoesRoundTheScenesWithoutGrowing) {
    lk::test::TempDir dir;
    std::string stats = dir.pathOf("stats.txt");
    DriveResult run =
        drive(dir, 60 * 120, "", {{"LARKSPIN_DEMO_ATTRACT", "1"}, {"LARKSPIN_DEMO_STATS", stats}});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Lua Error"), std::string::npos) << run.output;
    EXPECT_GE(run.number("visits"), 3) << run.output;
    EXPECT_NE(run.output.find("demo: game over"), std::string::npos) << run.output;
    EXPECT_NE(lk::demo::savedValue(dir.pathOf("save.data"), "highScore"), std::nullopt);

    std::string text = lk::test::readFile(stats);
    std::regex visitLine("visit=(\\d+) objects=(\\d+) textures=(\\d+) sources=(\\d+)");
    std::vector<std::array<int, 4>> visits;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), visitLine); it != std::sregex_iterator();
         ++it) {
        if (std::stoi((*it)[1]) > 0) {
            visits.push_back(
                {std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4])});
        }
    }
    ASSERT_GE(visits.size(), 3u) << text;
    // Frames run far faster than real time here, so sounds started in the
    // last seconds of game time are still playing at a visit: their players
    // (counted among the objects) are left out; make soak judges sources.
    for (std::size_t i = 2; i < visits.size(); ++i) {
        auto [visit, objects, textures, sources] = visits[i];
        auto [previousVisit, previousObjects, previousTextures, previousSources] = visits[i - 1];
        EXPECT_LE(objects - sources, previousObjects - previousSources)
            << "objects at visit " << visit << " after visit " << previousVisit;
        EXPECT_LE(textures, previousTextures) << "textures at visit " << visit;
    }
}
