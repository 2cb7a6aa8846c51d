// The options for game makers on the real larkspin-player: frame statistics and
// window scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tests/player/app/PlayerProcess.h"

using namespace lk::test;
using namespace std::chrono_literals;

namespace {

class GameMakerOptions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.ok()) << "no Xvfb"; }
    XServer server_;
    TempDir dir_;
};

// The number after "name": in a flat JSON object; NaN when it is missing.
double jsonNumber(const std::string& json, const std::string& name) {
    std::size_t at = json.find("\"" + name + "\":");
    if (at == std::string::npos) return std::nan("");
    return std::strtod(json.c_str() + at + name.size() + 3, nullptr);
}

} // namespace

TEST_F(GameMakerOptions, StatsFileHoldsTheFramesOfA30HzTimer) {
    BundleLayout layout;
    layout.engineScript = recorderWithTimer(30) + R"(
        local ticks = 0
        function update()
            Renderer:updateCurrentView(Renderer.view)
            ticks = ticks + 1
            if ticks == 45 then timer:stop() end
        end
    )";
    std::string json = dir_.pathOf("stats.json");
    // The splash fades for a second; play then draws for 1.5 s and the run ends later.
    Player player(server_, {"--stats", "--stats-file", json, "--quit-after", "3.5",
                            makeBundle(dir_, "Stats.app", layout)});
    ASSERT_EQ(player.wait(), 0) << player.output();
    std::string stats = readFile(json);
    SCOPED_TRACE(stats);
    EXPECT_NEAR(jsonNumber(stats, "timer_interval_ms"), 1000.0 / 30, 0.01);
    double frames = jsonNumber(stats, "frames");
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 80);
    double p50 = jsonNumber(stats, "p50_ms"), p95 = jsonNumber(stats, "p95_ms");
    double p99 = jsonNumber(stats, "p99_ms"), longest = jsonNumber(stats, "longest_ms");
    EXPECT_GT(p50, 15);
    EXPECT_LT(p50, 50);
    EXPECT_LE(p50, p95);
    EXPECT_LE(p95, p99);
    EXPECT_LE(p99, longest);
    double late = jsonNumber(stats, "late_frames");
    EXPECT_GE(late, 0);
    EXPECT_LT(late, frames / 2);
    // --stats prints the same summary on stdout.
    EXPECT_NE(player.output().find("frames: " + std::to_string(static_cast<int>(frames)) + ", interval p50"),
              std::string::npos)
        << player.output();
}

TEST_F(GameMakerOptions, ScaleEnlargesTheWindowWhileTheGameSeesAndCapturesItsOwnSize) {
    BundleLayout layout;
    // The script captures its view as well, through imageFromOpenGLView:.
    layout.engineScript = readFile(std::string(LK_TEST_FIXTURES) + "/player/recorder.lua") + R"(
        function beforeFlush(view)
            if captured then return end
            captured = true
            local image = luaObjc.class("NSImage"):imageFromOpenGLView_(view)
            image:saveAsPNG_(os.getenv("LK_CAPTURE"))
            note("captured")
        end
    )";
    std::string bundle = makeBundle(dir_, "Scaled.app", layout);
    struct Case {
        std::vector<std::string> args;
        int windowWidth, windowHeight;
        std::string mouseDown; // the script's mouseDown for a click at window pixel (200, 100)
    };
    std::vector<Case> cases = {
        {{}, 480, 320, "mouseDown 200 219"},
        {{"--scale", "2"}, 960, 640, "mouseDown 100 269"},
        {{"--scale", "auto"}, 960, 640, "mouseDown 100 269"}, // 3 x 480 is wider than the screen
        // In full screen the window covers the screen (the desktop tests check its
        // size and bars); here the size the game sees and its screenshot's size tell.
        {{"--scale", "2", "--fullscreen"}, 0, 0, ""},
    };
    Picture unscaled;
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& arg : c.args) name += arg + " ";
        SCOPED_TRACE(name);
        std::string png = dir_.pathOf("shot" + std::to_string(&c - cases.data()) + ".png");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--screenshot", png, bundle});
        std::string capture = dir_.pathOf("capture" + std::to_string(&c - cases.data()) + ".png");
        Player player(server_, args, {{"LK_CAPTURE", capture}});
        ASSERT_TRUE(player.waitFor("play")) << player.output();
        ASSERT_TRUE(player.waitFor("captured")) << player.output();
        bool fullScreen = c.windowWidth == 0;
        if (!fullScreen) {
            std::vector<int> geometry = player.geometry();
            EXPECT_EQ(geometry[2], c.windowWidth);
            EXPECT_EQ(geometry[3], c.windowHeight);
            std::size_t from = player.record().size();
            player.xdo("mousemove --window " + player.window() + " 200 100 click 1");
            EXPECT_TRUE(player.waitFor(c.mouseDown, from)) << player.output();
        }
        player.keys("key ctrl+q");
        ASSERT_EQ(player.wait(), 0) << player.output();
        // The script only ever sees the game's size, in full screen too.
        for (const std::string& line : player.record()) {
            if (line.rfind("setScreenSize", 0) == 0) {
                EXPECT_EQ(line, "setScreenSize 480 320");
            }
        }
        Picture picture = readPicture(png), captured = readPicture(capture);
        ASSERT_EQ(picture.width, 480);
        ASSERT_EQ(picture.height, 320);
        ASSERT_EQ(captured.width, 480);
        ASSERT_EQ(captured.height, 320);
        if (c.args.empty()) {
            unscaled = picture;
            EXPECT_EQ(captured.at(0, 0), 0xff0000u);
        } else if (!fullScreen) {
            EXPECT_TRUE(picture.rgb == unscaled.rgb) << "the scaled screenshot differs from the unscaled one";
        }
        if (!fullScreen) {
            EXPECT_TRUE(captured.rgb == unscaled.rgb)
                << "the captured view differs from the unscaled screenshot";
        }
    }
}
