#include <gtest/gtest.h>

#include <filesystem>

#include <sys/wait.h>

#include "tests/support/Capture.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempDir.h"

namespace {

struct DemoRun {
    std::string out;
    std::string err;
    int status = -1; // 124: still running after the deadline
};

// Runs a script with larkspin-lua in the given environment, on a machine made
// to look as if it had no sound: no sound server, no ALSA device.
DemoRun runScript(const std::string& environment, const std::string& script,
                  const std::string& arguments = {}) {
    lk::test::TempDir dir;
    std::string alsaConfig = dir.write("asound.conf", "");
    std::filesystem::create_directories(dir.pathOf("runtime"));
    std::string command = "env -u ALSOFT_DRIVERS -u ALSOFT_LOGLEVEL -u PULSE_SERVER XDG_RUNTIME_DIR='" +
                          dir.pathOf("runtime") + "' ALSA_CONFIG_PATH='" + alsaConfig + "' " + environment +
                          " timeout -k 5 60 '" + LK_BIN_DIR + "/larkspin-lua' '" + script + "' " + arguments +
                          " 2>'" + dir.pathOf("err") + "'";
    DemoRun run;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[256];
        while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) run.out.append(chunk, n);
        int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.err = lk::test::readFile(dir.pathOf("err"));
    return run;
}

DemoRun runDemo(const std::string& environment) {
    std::string sourceRoot = std::filesystem::path(LK_TEST_FIXTURES).parent_path().parent_path().string();
    return runScript(environment, sourceRoot + "/examples/demo/engine.lua");
}

TEST(AudioOutput, WithoutADeviceSoundIsOffInOneLine) {
    DemoRun run = runDemo("");
    EXPECT_EQ(lk::test::countOf(run.err, "\n"), 1) << run.err;
    EXPECT_NE(run.err.find("sound is off"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("OpenAL error"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ending the game"), std::string::npos) << run.out;
}

TEST(AudioOutput, TheUsersBackendChoiceIsKept) {
    // ALSA alone finds no device here: the failure shows in one line, but no fallback is chosen.
    DemoRun alsa = runDemo("ALSOFT_DRIVERS=alsa");
    EXPECT_EQ(lk::test::countOf(alsa.err, "\n"), 1) << alsa.err;
    EXPECT_NE(alsa.err.find("The audio output does not open: sound is off"), std::string::npos) << alsa.err;
    EXPECT_EQ(alsa.err.find("ALSA lib"), std::string::npos) << alsa.err;
    EXPECT_EQ(alsa.out.find("OpenAL error 40961 in call to LKAudioContextOpen: alcOpenDevice"),
              std::string::npos)
        << alsa.out;
    DemoRun null = runDemo("ALSOFT_DRIVERS=null");
    EXPECT_EQ(null.err, "");
    EXPECT_EQ(null.out.find("OpenAL error"), std::string::npos) << null.out;
}

// Outputs that are named but do not work: a backend list naming nothing, a
// sound server that is not there. Looping music must neither spin nor stop
// serving stop, pause and unload, and a track plays as long as it lasts.
TEST(AudioOutput, MusicWithoutAWorkingOutputKeepsItsPaceAndServesEveryRequest) {
    lk::test::TempDir dir;
    lk::test::writeWav(dir.pathOf("loop.wav"), 1, 22050, lk::test::tone(22050 / 4, 1, 440, 0.3f, 22050));
    lk::test::writeOgg(dir.pathOf("long.ogg"), 2, 22050, lk::test::tone(22050 * 30, 2, 440, 0.3f, 22050));
    std::string script = dir.write("music.lua", R"(
        local say = function(what) print(what .. " " .. platformWrappers.isMusicPlaying()) end
        platformWrappers.playMusic(arg[1], 1)
        os.execute("sleep 1")
        say("looping")
        platformWrappers.pauseMusic()
        say("paused")
        platformWrappers.playMusic(nil, 1)
        say("resumed")
        platformWrappers.stopMusic()
        say("stopped")
        platformWrappers.playMusic(arg[2], 0)
        say("long")
        platformWrappers.stopMusic()
    )");
    struct Case {
        const char* environment;
        const char* line;
    } cases[] = {
        {"ALSOFT_DRIVERS=nosuchbackend", "The audio output does not open: sound is off"},
        {"PULSE_SERVER=unix:/nonexistent/pulse/native", "No audio output device found: sound is off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        DemoRun run = runScript(c.environment, script, dir.pathOf("loop.wav") + " " + dir.pathOf("long.ogg"));
        EXPECT_EQ(run.status, 0) << "124: still running after the deadline\n" << run.out << run.err;
        EXPECT_EQ(run.out, "looping 1\npaused 0\nresumed 1\nstopped 0\nlong 1\n");
        EXPECT_EQ(lk::test::countOf(run.err, "\n"), 1) << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
    }
}

} // namespace
