#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/core/LKHostServices.h"
#include "engine/scenegraph/SGObject.h"
#include "engine/services/platformWrappers.h"
#include "tests/support/Capture.h"
#include "tests/support/Engine.h"
#include "tests/support/ImageTestSupport.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace {

using namespace lk::test;
using lk::test::tone;
using lk::test::writeWav;

class PlatformWrappers : public ::testing::Test {
protected:
    void SetUp() override {
        imageWindow();
        png = engine.dir().pathOf("picture.png");
        writePNG(png, 64, 32, false, [](int, int) { return 0x808080FFu; });
        engine.run("png = '" + png + "'");
    }

    Engine engine;
    std::string png;
};

TEST_F(PlatformWrappers, LoadImageFromFileGivesTheImageAndItsSize) {
    EXPECT_EQ(engine.eval("select('#', platformWrappers.loadImageFromFile(png))"), "3");
    engine.run("image, w, h = platformWrappers.loadImageFromFile(png)");
    EXPECT_EQ(engine.eval("type(image)"), "userdata");
    EXPECT_EQ(engine.eval("w .. 'x' .. h"), "64x32");
    // The image can feed an image port.
    EXPECT_TRUE(engine.run(
        "local s = scenegraph.spriteNode.new() s:setValueForPort(image, scenegraph.spriteNode.image, true)"))
        << engine.lastError();
    // Arguments come from the top of the stack: leading extras are ignored.
    EXPECT_EQ(engine.eval("select(2, platformWrappers.loadImageFromFile('ignored', {}, png))"), "64");
}

TEST_F(PlatformWrappers, ImageFromStringGivesTheTextureAndItsSize) {
    engine.run("image, w, h = platformWrappers.imageFromString('Score', 'Arial', 12, 0)");
    EXPECT_EQ(engine.eval("type(image)"), "userdata");
    SGImage* image = LKImageFromString("Score", "Arial", 12, 0);
    EXPECT_EQ(engine.number("w"), image->width);
    EXPECT_EQ(engine.number("h"), image->height);
    image->release();
    // A number as text is its text form.
    engine.run("a, b = platformWrappers.imageFromString(10, 'Arial', 12, 1)");
    EXPECT_GT(engine.number("b"), 4);
}

TEST_F(PlatformWrappers, NoPathOrNoFontGivesThreeNils) {
    for (const char* call :
         {"platformWrappers.loadImageFromFile('')", "platformWrappers.loadImageFromFile()",
          "platformWrappers.loadImageFromFile({})", "platformWrappers.imageFromString('Score', nil, 12, 1)",
          "platformWrappers.imageFromString(nil, 'Arial', 12, 1)"}) {
        SCOPED_TRACE(call);
        engine.run(std::string("a, b, c = ") + call + " n = select('#', " + call + ")");
        EXPECT_EQ(engine.eval("n"), "3");
        EXPECT_EQ(engine.eval("tostring(a) .. tostring(b) .. tostring(c)"), "nilnilnil");
    }
}

// Text far higher than any texture is refused with one line, however its size
// sums up: an image without a texture, of size 0 x 0.
TEST_F(PlatformWrappers, ImageFromStringTooLargeForATextureIsRefusedWithOneLine) {
    const char* calls[] = {
        "platformWrappers.imageFromString(string.rep('\\n', 120000), 'Arial', 20000, 0)",
        "platformWrappers.imageFromString(string.rep('x\\n', 3000), 'Arial', 200, 2)",
        "platformWrappers.imageFromString(string.rep('\\n', 40000) .. 'x', 'Arial', 20000, 1)",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        auto err = captureStderr();
        ASSERT_TRUE(engine.run(std::string("a, b, c = ") + call)) << engine.lastError();
        EXPECT_EQ(engine.eval("type(a) .. ' ' .. b .. 'x' .. c"), "userdata 0x0");
        std::string log = err.text();
        EXPECT_EQ(countOf(log, "exceeds the largest texture"), 1) << log;
        EXPECT_EQ(countOf(log, "\n"), 1) << log;
    }
}

TEST_F(PlatformWrappers, MusicFunctionsTakeAnyArguments) {
    EXPECT_TRUE(engine.run(R"(
        platformWrappers.playMusic(png, true)
        platformWrappers.playMusic(nil, 1)
        platformWrappers.setMusicVolume('loud')
        platformWrappers.pauseMusic()
        platformWrappers.stopMusic()
    )")) << engine.lastError();
    EXPECT_EQ(engine.eval("type(platformWrappers.isMusicPlaying())"), "number");
}

// Waits (bounded) for the Lua expression to give the text.
bool eventually(Engine& engine, const std::string& expression, const std::string& value) {
    for (int i = 0; i < 600 && engine.eval(expression) != value; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return engine.eval(expression) == value;
}

TEST_F(PlatformWrappers, ATrueLoopFlagPlaysOnceAndOneLoops) {
    std::string track = engine.dir().pathOf("short.wav");
    writeWav(track, 1, 22050, tone(22050 / 4, 1, 440, 0.3f, 22050));
    engine.run("track = '" + track + "'");
    // true converts to 0 as an integer: the quarter-second track plays once and ends.
    engine.run("platformWrappers.playMusic(track, true)");
    EXPECT_TRUE(eventually(engine, "platformWrappers.isMusicPlaying()", "1"));
    EXPECT_TRUE(eventually(engine, "platformWrappers.isMusicPlaying()", "0"));
    // 1 loops: still playing well past the track's length, until stopped.
    engine.run("platformWrappers.playMusic('ignored', track, 1)");
    EXPECT_TRUE(eventually(engine, "platformWrappers.isMusicPlaying()", "1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(engine.eval("platformWrappers.isMusicPlaying()"), "1");
    engine.run("platformWrappers.stopMusic()");
    EXPECT_EQ(engine.eval("platformWrappers.isMusicPlaying()"), "0");
}

TEST(PlatformWrappersClock, TheFirstReadingIsZero) {
    TempDir dir;
    std::string script = dir.write(
        "clock.lua", "print(platformWrappers.getSystemTime(), type(platformWrappers.getSystemTime()))");
    ToolRun run = runTool("larkspin-lua", script);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("0\tnumber\n"), std::string::npos) << run.output;
}

TEST(OpenableURL, OnlyWebAndMailLinks) {
    struct Case {
        const char* url;
        bool openable;
    };
    for (Case c : {Case{"http://example.com", true}, Case{"HTTPS://example.com/a?b=c#d", true},
                   Case{"https://user@example.com:8080/", true}, Case{"mailto:someone@example.com", true},
                   Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false}, Case{"-h", false},
                   Case{"http://", false}, Case{"https:///path", false}, Case{"mailto:", false},
                   Case{"http://example.com/a b", false}, Case{"http://example.com/\n--help", false},
                   Case{"", false}}) {
        EXPECT_EQ(LKIsOpenableURL(c.url), c.openable) << c.url;
    }
    EXPECT_FALSE(LKIsOpenableURL(nullptr));
}

// A stand-in xdg-open on PATH records the arguments it gets.
class OpenURL : public ::testing::Test {
protected:
    void SetUp() override {
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        std::string program = dir.write(
            "bin/xdg-open",
            "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n");
        chmod(program.c_str(), 0755);
        setenv("PATH", (dir.pathOf("bin") + ":" + savedPath).c_str(), 1);
        LKOpenExternalURLEnabled = 1;
    }
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        LKOpenExternalURLEnabled = 1;
    }
    // What xdg-open received, once it has run (empty after the timeout).
    std::string recorded(std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string path = dir.pathOf("bin/xdg-open.args");
        while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::filesystem::exists(path) ? readFile(path) : "";
    }

    TempDir dir;
    std::string savedPath;
};

TEST_F(OpenURL, HandsTheURLOverAsOneArgumentWithoutAShell) {
    Engine engine;
    std::string url = "https://example.com/a;b$(touch${IFS}" + dir.pathOf("pwned") + ")'\"";
    engine.run("platformWrappers.openExternalURL('ignored', [[" + url + "]])");
    EXPECT_EQ(recorded(std::chrono::seconds(10)), "1|" + url + "|");
    EXPECT_FALSE(std::filesystem::exists(dir.pathOf("pwned")));
}

TEST_F(OpenURL, OpensNothingWhenDisabledOrNotAWebLink) {
    Engine engine;
    engine.run(
        "platformWrappers.openExternalURL('file:///etc/passwd') platformWrappers.openExternalURL(nil)");
    LKOpenExternalURLEnabled = 0;
    engine.run("platformWrappers.openExternalURL('https://example.com')");
    EXPECT_EQ(recorded(std::chrono::milliseconds(300)), "");
}

} // namespace
