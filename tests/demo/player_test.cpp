// The demo played in the real player under Xvfb, with real X input from
// xdotool: title, play, a launched ball breaking a brick, the ball lost,
// game over. Checked by window pixels, by the sound OpenAL Soft's wave
// backend wrote, and by the save file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "tests/demo/DemoHarness.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using lk::demo::Process;

// The tones of examples/demo/tools/generate_assets.py.
const std::vector<double> musicTones{220.0, 261.63, 329.63, 440.0};
constexpr double brickTone = 2349.32;
constexpr double loseTone = 1174.66;
constexpr double silentTone = 3700.0; // in none of the sounds

std::array<int, 3> channels(unsigned rgb) { return {int(rgb >> 16), int(rgb >> 8 & 255), int(rgb & 255)}; }

} // namespace

TEST(DemoPlayer, PlayedWithTheKeyboardFromTitleToGameOver) {
    std::string player = lk::demo::binDir() + "/larkspin-player";
    if (!std::filesystem::exists(player)) GTEST_SKIP() << "no player built";
    lk::demo::XServer x("800x600x24");
    ASSERT_FALSE(x.display().empty()) << "no Xvfb";
    auto xdotool = [&](const std::string& arguments) { x.run("xdotool " + arguments); };
    lk::test::TempDir dir;
    std::string wave = dir.pathOf("out.wav");
    std::string conf = dir.write("alsoft.conf", "[general]\ndrivers = wave\n[wave]\nfile = " + wave + "\n");
    std::string data = dir.pathOf("data");
    std::filesystem::create_directories(data);
    Process game({player, "--screenshot", dir.pathOf("last.png"), lk::demo::demoBundle()},
                 {{"DISPLAY", x.display()},
                  {"ALSOFT_CONF", conf},
                  {"ALSOFT_DRIVERS", "wave"},
                  {"XDG_DATA_HOME", data},
                  {"LARKSPIN_DEMO_TEST", "1"},
                  {"ASAN_OPTIONS", "detect_leaks=0"}});

    ASSERT_TRUE(game.waitForLine("demo: scene title", 30s)) << game.output();
    std::string window = lk::demo::findWindow(x);
    ASSERT_FALSE(window.empty()) << "no window named Demo";
    ASSERT_TRUE(game.waitForLine("demo: playing", 20s)) << game.output();
    xdotool("windowfocus --sync " + window);

    xdotool("key space");
    ASSERT_TRUE(game.waitForLine("demo: scene play", 10s)) << game.output();
    // The paddle, light blue, leaves the centre for the left side while Left is
    // held (through the fade-in; a slow machine takes longer).
    auto isPaddle = [](unsigned rgb) {
        auto c = channels(rgb);
        return c[2] > 170 && c[1] > 120 && c[0] < 170;
    };
    auto paddleSides = [&](const lk::demo::GameView& v, int split) {
        std::pair<int, int> sides;
        for (int x = 0; x < 480; x += 2) (x < split ? sides.first : sides.second) += isPaddle(v.at(x, 24));
        return sides;
    };
    lk::demo::Picture picture;
    xdotool("keydown Left");
    bool movedLeft = lk::demo::eventually(
        [&] {
            picture = lk::demo::grabWindow(x, window);
            if (picture.empty()) return false;
            auto [left, right] = paddleSides(lk::demo::GameView{picture}, 200);
            return left > 10 && right == 0;
        },
        20s);
    xdotool("keyup Left");
    ASSERT_FALSE(picture.empty()) << "xwd could not read the window";
    EXPECT_TRUE(movedLeft) << "the paddle moved left, and nothing of it is left at the centre";
    // Five rows of bricks, red at the top and blue at the bottom, once the scene
    // has faded in.
    auto bricksShown = [&](const lk::demo::Picture& shot) {
        if (shot.empty()) return false;
        lk::demo::GameView view{shot};
        auto top = channels(view.at(130, 270)), bottom = channels(view.at(130, 190));
        return top[0] > 180 && top[2] < 130 && bottom[2] > 180 && bottom[0] < 130;
    };
    EXPECT_TRUE(lk::demo::eventually(
        [&] { return bricksShown(picture) || bricksShown(picture = lk::demo::grabWindow(x, window)); }, 20s))
        << "a red row at the top and a blue row at the bottom";

    // The mouse takes the paddle to the right (window coordinates, y down).
    xdotool("mousemove --window " + window + " 400 200");
    EXPECT_TRUE(lk::demo::eventually(
        [&] {
            lk::demo::Picture moved = lk::demo::grabWindow(x, window);
            if (moved.empty()) return false;
            auto [before, after] = paddleSides(lk::demo::GameView{moved}, 340);
            return before == 0 && after > 10;
        },
        20s))
        << "the paddle left the left side and followed the mouse";

    // Test mode launches straight up: the ball breaks a brick and comes back;
    // the paddle runs away to the left and the only life is lost.
    xdotool("key space");
    ASSERT_TRUE(game.waitForLine("demo: brick broken", 10s)) << game.output();
    xdotool("keydown Left");
    ASSERT_TRUE(game.waitForLine("demo: game over", 15s)) << game.output();
    xdotool("keyup Left");
    std::smatch score;
    ASSERT_TRUE(std::regex_search(game.output(), score, std::regex("game over: score (\\d+)")))
        << game.output();
    std::string savePath = lk::demo::demoSaveFile(data);
    EXPECT_TRUE(lk::demo::eventually(
        [&] { return lk::demo::savedValue(savePath, "highScore") == score[1].str(); }, 5s))
        << "high score " << score[1] << " in " << savePath;

    std::this_thread::sleep_for(300ms);
    xdotool("key ctrl+q");
    auto status = game.wait(15s);
    ASSERT_TRUE(status.has_value()) << "the player did not quit on Ctrl+Q\n" << game.output();
    EXPECT_EQ(game.output().find("Lua Error"), std::string::npos) << game.output();

    lk::demo::Picture last = lk::demo::loadPNG(dir.pathOf("last.png"));
    EXPECT_FALSE(last.empty()) << "--screenshot wrote no picture";

    lk::demo::Wave audio = lk::demo::loadWave(wave);
    ASSERT_GT(audio.rate, 0) << "no wave output at " << wave;
    ASSERT_GT(audio.samples.size(), std::size_t(audio.rate)) << "less than a second of sound";
    double floor = lk::demo::peakTone(audio, silentTone);
    EXPECT_GT(lk::demo::toneShare(audio, musicTones, 0.01), 0.4)
        << "the music played for a good part of the run";
    EXPECT_GT(lk::demo::peakTone(audio, brickTone), 0.02) << "the brick sound";
    EXPECT_GT(lk::demo::peakTone(audio, brickTone), 5 * floor);
    EXPECT_GT(lk::demo::peakTone(audio, loseTone), 5 * floor) << "the sound of the lost ball";
    // The mix: nothing clipped, the music not above the effects.
    std::size_t clipped = std::count_if(audio.samples.begin(), audio.samples.end(),
                                        [](float s) { return std::abs(s) >= 0.999f; });
    EXPECT_EQ(clipped, 0u);
    double music = 0;
    for (double tone : musicTones) music = std::max(music, lk::demo::peakTone(audio, tone));
    double effects = std::max(lk::demo::peakTone(audio, brickTone), lk::demo::peakTone(audio, loseTone));
    // A steady tone sounds louder than its peak says next to short blips: at or
    // below them, not above as it once was.
    EXPECT_LT(music, effects);
}

TEST(DemoPlayer, FullScreenKeepsTheWorldWholeBetweenBlackBarsAndMapsTheMouse) {
    std::string player = lk::demo::binDir() + "/larkspin-player";
    if (!std::filesystem::exists(player)) GTEST_SKIP() << "no player built";
    // No window manager: the player covers the screen itself.
    lk::demo::XServer x("1280x1024x24");
    ASSERT_FALSE(x.display().empty()) << "no Xvfb";
    lk::test::TempDir dir;
    std::string shot = dir.pathOf("full.png");
    std::string data = dir.pathOf("data");
    std::filesystem::create_directories(data);
    Process game({player, "--fullscreen", "--screenshot", shot, lk::demo::demoBundle()},
                 {{"DISPLAY", x.display()},
                  {"ALSOFT_DRIVERS", "null"},
                  {"XDG_DATA_HOME", data},
                  {"LARKSPIN_DEMO_TEST", "1"},
                  {"ASAN_OPTIONS", "detect_leaks=0"}});
    ASSERT_TRUE(game.waitForLine("demo: playing", 30s)) << game.output();
    std::string window = lk::demo::findWindow(x);
    ASSERT_FALSE(window.empty());
    x.run("xdotool windowfocus --sync " + window + " key space");
    ASSERT_TRUE(game.waitForLine("demo: scene play", 10s)) << game.output();
    // 480 x 320 twice is the most that fits 1280 x 1024: the world spans x 160..1119
    // and y 192..831 from the bottom. World x 420 is screen x 160 + 840.
    x.run("xdotool mousemove --window " + window + " 1000 500");
    std::this_thread::sleep_for(600ms);
    x.run("xdotool key ctrl+q");
    ASSERT_EQ(game.wait(15s), std::optional<int>(0)) << game.output();

    lk::demo::Picture picture = lk::demo::loadPNG(shot);
    ASSERT_EQ(picture.width, 1280);
    ASSERT_EQ(picture.height, 1024);
    auto fromBottom = [&](int px, int py) { return picture.at(px, 1023 - py); };
    for (auto [px, py] : {std::pair{0, 0}, {159, 500}, {1120, 500}, {1279, 1023}, {640, 191}, {640, 832}})
        EXPECT_EQ(fromBottom(px, py), 0u) << "bar at " << px << "," << py;
    // The bricks fill the world's upper part, red rows on top, at the doubled size.
    auto top = channels(fromBottom(160 + 2 * 130, 192 + 2 * 270));
    EXPECT_GT(top[0], 180) << "red row";
    // The paddle (world y 24) followed the mouse to the world's right side.
    auto isPaddle = [](unsigned rgb) {
        auto c = channels(rgb);
        return c[2] > 170 && c[1] > 120 && c[0] < 170;
    };
    int left = 0, right = 0;
    for (int wx = 0; wx < 480; wx += 2)
        (wx < 300 ? left : right) += isPaddle(fromBottom(160 + 2 * wx, 192 + 48));
    EXPECT_EQ(left, 0) << "the paddle left the centre";
    EXPECT_GT(right, 10) << "the paddle followed the mouse, mapped into the world";
}
