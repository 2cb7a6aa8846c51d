// Videos of the demo written by the player, read back with ffprobe and ffmpeg:
// in virtual time one frame a tick at the game's size with the loopback sound
// (the tones the same replay gives aloud), in real time the frames shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/demo/DemoHarness.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using lk::demo::Process;

std::string player() { return lk::demo::binDir() + "/larkspin-player"; }

// The tones of examples/demo/tools/generate_assets.py: the music, the brick
// sound, and one in no sound.
const std::vector<double> musicTones{220.0, 261.63, 329.63, 440.0};
constexpr double brickTone = 2349.32;
constexpr double silentTone = 3700.0;

// Starts a test-mode game and launches the ball, which breaks bricks within 3 s.
const char* const launchInput = "0 keyDown space\n1 keyUp space\n60 keyDown space\n61 keyUp space\n";

// The sound heard: the music and the bricks, nothing where no sound has a tone.
void expectGameSound(const lk::demo::Wave& sound) {
    double floor = lk::demo::peakTone(sound, silentTone);
    EXPECT_GT(lk::demo::toneShare(sound, musicTones, 0.01), 0.5) << "the music";
    EXPECT_GT(lk::demo::peakTone(sound, brickTone), 0.02) << "the brick sound";
    EXPECT_GT(lk::demo::peakTone(sound, brickTone), 5 * floor);
}

// ffprobe's value of entry for the stream of the given type ("v" or "a"); empty when none.
std::string probe(const std::string& video, const char* type, const std::string& entry) {
    std::string text =
        lk::demo::shell("ffprobe -v error -count_frames -select_streams " + std::string(type) +
                        " -show_entries stream=" + entry + " -of default=nw=1:nk=1 '" + video + "'");
    return text.substr(0, text.find('\n'));
}

std::map<std::string, std::string> environment(const std::string& display, const lk::test::TempDir& dir) {
    return {{"DISPLAY", display},
            {"XDG_DATA_HOME", dir.pathOf("data")},
            {"ALSOFT_DRIVERS", "null"},
            {"LARKSPIN_DEMO_TEST", "1"},
            {"ASAN_OPTIONS", "detect_leaks=0"}};
}

} // namespace

TEST(DemoVideo, FixedStepRecordsOneFrameATickWithTheLoopbackSound) {
    if (!std::filesystem::exists(player())) GTEST_SKIP() << "no player built";
    struct Case {
        const char* suffix;
        const char* video;
        const char* sound;
    };
    for (Case c : {Case{".mp4", "h264", "aac"}, Case{".webm", "vp9", "opus"}}) {
        SCOPED_TRACE(c.suffix);
        lk::test::TempDir dir;
        lk::demo::XServer x("800x600x24");
        ASSERT_TRUE(x.ok()) << "no Xvfb";
        std::string video = dir.pathOf(std::string("demo") + c.suffix);
        std::string input = dir.write("launch.txt", launchInput);
        Process game({player(), "--fixed-step", "--replay", input, "--record-video", video,
                      "--quit-after-ticks", "180", lk::demo::demoBundle()},
                     environment(x.display(), dir));
        ASSERT_EQ(game.wait(120s), 0) << game.output();
        EXPECT_EQ(probe(video, "v", "codec_name"), c.video);
        EXPECT_EQ(probe(video, "v", "width"), "480");
        EXPECT_EQ(probe(video, "v", "height"), "320");
        EXPECT_EQ(probe(video, "v", "r_frame_rate"), "60/1");
        EXPECT_EQ(probe(video, "v", "nb_read_frames"), "180");
        EXPECT_EQ(probe(video, "a", "codec_name"), c.sound);
        double seconds = std::stod(lk::demo::shell("ffprobe -v error -show_entries format=duration -of "
                                                   "default=nw=1:nk=1 '" +
                                                   video + "'"));
        EXPECT_NEAR(seconds, 3.0, 0.1);

        // The title music, heard through the loopback device.
        std::string wave = dir.pathOf("sound.wav");
        int status = -1;
        lk::demo::shell("ffmpeg -v error -y -i '" + video + "' -vn -ac 1 -ar 48000 '" + wave + "'", &status);
        ASSERT_EQ(status, 0);
        lk::demo::Wave sound = lk::demo::loadWave(wave);
        EXPECT_NEAR(sound.samples.size() / double(sound.rate), 3.0, 0.1);
        expectGameSound(sound);
    }
}

// The same replay heard through OpenAL Soft's wave backend in real time has the
// tones the video's sound has.
TEST(DemoVideo, TheVideosSoundHasTheTonesOfTheSameReplayPlayedAloud) {
    if (!std::filesystem::exists(player())) GTEST_SKIP() << "no player built";
    lk::test::TempDir dir;
    lk::demo::XServer x("800x600x24");
    ASSERT_TRUE(x.ok()) << "no Xvfb";
    std::string wave = dir.pathOf("out.wav");
    std::map<std::string, std::string> env = environment(x.display(), dir);
    env["ALSOFT_DRIVERS"] = "wave";
    env["ALSOFT_CONF"] = dir.write("alsoft.conf", "[general]\ndrivers = wave\n[wave]\nfile = " + wave + "\n");
    Process game({player(), "--replay", dir.write("launch.txt", launchInput), "--quit-after-ticks", "180",
                  lk::demo::demoBundle()},
                 env);
    ASSERT_EQ(game.wait(120s), 0) << game.output();
    ASSERT_NE(game.output().find("demo: brick broken"), std::string::npos) << game.output();
    expectGameSound(lk::demo::loadWave(wave));
}

TEST(DemoVideo, RealTimeRecordsTheFramesShownAtTheGameSize) {
    if (!std::filesystem::exists(player())) GTEST_SKIP() << "no player built";
    lk::test::TempDir dir;
    lk::demo::XServer x("800x600x24");
    ASSERT_TRUE(x.ok()) << "no Xvfb";
    std::string video = dir.pathOf("live.mp4");
    Process game({player(), "--scale", "2", "--record-video", video, "--quit-after-ticks", "120",
                  lk::demo::demoBundle()},
                 environment(x.display(), dir));
    ASSERT_EQ(game.wait(120s), 0) << game.output();
    EXPECT_EQ(probe(video, "v", "width"), "480");
    EXPECT_EQ(probe(video, "v", "height"), "320");
    // Frames that could not be read in time are dropped, never more than were shown.
    long frames = std::stol("0" + probe(video, "v", "nb_read_frames"));
    EXPECT_GT(frames, 30);
    EXPECT_LE(frames, 125);
    // The last frame: the title screen, upright.
    std::string still = dir.pathOf("still.png");
    int status = -1;
    lk::demo::shell("ffmpeg -v error -y -sseof -0.5 -i '" + video + "' -frames:v 1 '" + still + "'", &status);
    ASSERT_EQ(status, 0);
    lk::demo::Picture picture = lk::demo::loadPNG(still);
    ASSERT_EQ(picture.width, 480);
    ASSERT_EQ(picture.height, 320);
    // The gold title sits in the upper third; mirrored, it would be in the lower.
    auto gold = [&](int fromRow, int toRow) {
        int count = 0;
        for (int y = fromRow; y < toRow; ++y) {
            for (int x = 0; x < 480; ++x) {
                unsigned rgb = picture.at(x, y);
                count += (rgb >> 16) > 180 && ((rgb >> 8) & 255) > 140 && (rgb & 255) < 120;
            }
        }
        return count;
    };
    EXPECT_GT(gold(70, 110), 200);
    EXPECT_EQ(gold(210, 250), 0);
}

TEST(DemoVideo, ASuffixNoEncoderServesIsRefusedAtStart) {
    if (!std::filesystem::exists(player())) GTEST_SKIP() << "no player built";
    lk::test::TempDir dir;
    int status = -1;
    std::string output = lk::demo::shell("'" + player() + "' --record-video '" + dir.pathOf("demo.avi") +
                                             "' '" + lk::demo::demoBundle() + "' 2>&1",
                                         &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(output, "larkspin-player: cannot record a video as " + dir.pathOf("demo.avi") +
                          ": name it .mp4 or .webm\n");
}
