// The demo played in the real player under Xvfb, with real X input from
// xdotool: title, play, a launched ball breaking a brick, the ball lost,
// game over. Checked by window pixels, by the sound OpenAL Soft's wave
// backend wrote, and by the save file.
#include <gtest/gtest.h>

#include <array>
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

std::string findWindow(const lk::demo::XServer& x) {
    std::string id;
    lk::demo::eventually(
        [&] {
            std::string found = x.run("xdotool search --onlyvisible --name '^Demo$'");
            id = found.substr(0, found.find('\n'));
            return !id.empty();
        },
        20s);
    return id;
}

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
    std::string window = findWindow(x);
    ASSERT_FALSE(window.empty()) << "no window named Demo";
    ASSERT_TRUE(game.waitForLine("demo: playing", 20s)) << game.output();
    xdotool("windowfocus --sync " + window);

    xdotool("key space");
    ASSERT_TRUE(game.waitForLine("demo: scene play", 10s)) << game.output();
    // Let the fade-in finish while the paddle moves left.
    xdotool("keydown Left");
    std::this_thread::sleep_for(400ms);
    xdotool("keyup Left");
    std::this_thread::sleep_for(200ms);

    lk::demo::Picture picture = lk::demo::grabWindow(x, window);
    ASSERT_FALSE(picture.empty()) << "xwd could not read the window";
    lk::demo::GameView view{picture};
    // Five rows of bricks, red at the top and blue at the bottom.
    auto top = channels(view.at(130, 270)), bottom = channels(view.at(130, 190));
    EXPECT_GT(top[0], 180) << "red row";
    EXPECT_LT(top[2], 130) << "red row";
    EXPECT_GT(bottom[2], 180) << "blue row";
    EXPECT_LT(bottom[0], 130) << "blue row";
    // The paddle, light blue, has left the centre for the left side.
    auto isPaddle = [](unsigned rgb) {
        auto c = channels(rgb);
        return c[2] > 170 && c[1] > 120 && c[0] < 170;
    };
    auto paddleSides = [&](const lk::demo::GameView& v, int split) {
        std::pair<int, int> sides;
        for (int x = 0; x < 480; x += 2) (x < split ? sides.first : sides.second) += isPaddle(v.at(x, 24));
        return sides;
    };
    auto [left, right] = paddleSides(view, 200);
    EXPECT_GT(left, 10) << "the paddle moved left";
    EXPECT_EQ(right, 0) << "nothing of the paddle is left at the centre";

    // The mouse takes the paddle to the right (window coordinates, y down).
    xdotool("mousemove --window " + window + " 400 200");
    std::this_thread::sleep_for(300ms);
    lk::demo::Picture moved = lk::demo::grabWindow(x, window);
    ASSERT_FALSE(moved.empty());
    auto [before, after] = paddleSides(lk::demo::GameView{moved}, 340);
    EXPECT_EQ(before, 0) << "the paddle left the left side";
    EXPECT_GT(after, 10) << "the paddle followed the mouse";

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
    std::string savePath = data + "/Demo/save.data";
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
}
