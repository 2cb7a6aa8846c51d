// The demo played once with real X input while its input is recorded, then
// replayed in virtual time: every replay shows the same frames, writes the same
// save file and breaks as many bricks as the live game did.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "tests/demo/DemoHarness.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using lk::demo::Process;

std::string player() { return lk::demo::binDir() + "/larkspin-player"; }

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
    return found;
}

std::map<std::string, std::string> demoEnvironment(const std::string& display, const std::string& data) {
    return {{"DISPLAY", display},
            {"XDG_DATA_HOME", data},
            {"ALSOFT_DRIVERS", "null"},
            {"LARKSPIN_DEMO_TEST", "1"},
            {"ASAN_OPTIONS", "detect_leaks=0"}};
}

// The tick of the last event in a recording.
long lastTick(const std::string& recording) {
    std::istringstream lines(fileBytes(recording));
    std::string line;
    long last = -1;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] != '#') last = std::stol(line);
    }
    return last;
}

struct Replay {
    std::string output;
    std::vector<std::string> frames; // PNG bytes
    std::string save;
};

Replay replay(const std::string& recording, const std::vector<long>& ticks, const lk::test::TempDir& dir,
              const std::string& name) {
    lk::demo::XServer x("800x600x24");
    EXPECT_TRUE(x.ok()) << "no Xvfb";
    std::string data = dir.pathOf(name + "-data");
    std::filesystem::create_directories(data);
    std::vector<std::string> argv{player(), "--fixed-step", "--replay", recording};
    for (long tick : ticks)
        argv.insert(argv.end(),
                    {"--screenshot-at",
                     std::to_string(tick) + ":" + dir.pathOf(name + "-" + std::to_string(tick) + ".png")});
    argv.push_back(lk::demo::demoBundle());
    Process game(argv, demoEnvironment(x.display(), data));
    std::optional<int> status = game.wait(120s);
    EXPECT_EQ(status, 0) << game.output();
    Replay result{game.output(), {}, fileBytes(lk::demo::demoSaveFile(data))};
    for (long tick : ticks)
        result.frames.push_back(fileBytes(dir.pathOf(name + "-" + std::to_string(tick) + ".png")));
    return result;
}

} // namespace

TEST(DemoReplay, ARecordedGameReplaysFrameForFrame) {
    if (!std::filesystem::exists(player())) GTEST_SKIP() << "no player built";
    lk::test::TempDir dir;
    std::string recording = dir.pathOf("input.txt");
    std::string liveOutput;
    std::string liveScore;
    {
        lk::demo::XServer x("800x600x24");
        ASSERT_TRUE(x.ok()) << "no Xvfb";
        std::string data = dir.pathOf("live-data");
        std::filesystem::create_directories(data);
        Process game({player(), "--fixed-step=realtime", "--record-input", recording, lk::demo::demoBundle()},
                     demoEnvironment(x.display(), data));
        ASSERT_TRUE(game.waitForLine("demo: playing", 30s)) << game.output();
        std::string window = lk::demo::findWindow(x);
        ASSERT_FALSE(window.empty()) << "no window named Demo";
        auto xdotool = [&](const std::string& arguments) { x.run("xdotool " + arguments); };
        xdotool("windowfocus --sync " + window);
        xdotool("key space");
        ASSERT_TRUE(game.waitForLine("demo: scene play", 10s)) << game.output();
        xdotool("keydown Left");
        std::this_thread::sleep_for(300ms);
        xdotool("keyup Left");
        xdotool("mousemove --window " + window + " 300 200");
        std::this_thread::sleep_for(200ms);
        xdotool("key space");
        ASSERT_TRUE(game.waitForLine("demo: brick broken", 15s)) << game.output();
        xdotool("keydown Left");
        ASSERT_TRUE(game.waitForLine("demo: game over", 20s)) << game.output();
        xdotool("keyup Left");
        xdotool("key ctrl+q");
        ASSERT_EQ(game.wait(20s), 0) << game.output();
        liveOutput = game.output();
        std::smatch score;
        ASSERT_TRUE(std::regex_search(liveOutput, score, std::regex("game over: score (\\d+)")))
            << liveOutput;
        liveScore = score[1];
    }
    std::string text = fileBytes(recording);
    EXPECT_NE(text.find(" keyDown space"), std::string::npos) << text;
    EXPECT_NE(text.find(" keyUp left"), std::string::npos) << text;
    EXPECT_NE(text.find(" mouseMoved "), std::string::npos) << text;
    long last = lastTick(recording);
    ASSERT_GT(last, 0) << text;

    // A frame early in play, one at the brick, and the game over screen.
    std::vector<long> ticks{60, last / 2, last + 100};
    Replay first = replay(recording, ticks, dir, "first");
    Replay second = replay(recording, ticks, dir, "second");
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        ASSERT_FALSE(first.frames[i].empty()) << "no frame at tick " << ticks[i] << "\n" << first.output;
        EXPECT_EQ(first.frames[i], second.frames[i]) << "the frames at tick " << ticks[i] << " differ";
    }
    EXPECT_NE(first.frames[0], first.frames[2]) << "the replay moved on";
    ASSERT_FALSE(first.save.empty()) << first.output;
    EXPECT_EQ(first.save, second.save) << "the save files differ";
    EXPECT_EQ(count(first.output, "demo: brick broken"), count(liveOutput, "demo: brick broken"))
        << "live:\n"
        << liveOutput << "\nreplay:\n"
        << first.output;
    EXPECT_NE(first.output.find("game over: score " + liveScore), std::string::npos) << first.output;
    EXPECT_EQ(lk::demo::savedValue(lk::demo::demoSaveFile(dir.pathOf("first-data")), "highScore"), liveScore);
}
