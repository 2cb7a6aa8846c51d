#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/Capture.h"
#include "tests/support/TempDir.h"

namespace {

struct DemoRun {
    std::string out;
    std::string err;
};

// Runs the demo script with larkspin-lua in the given environment, on a
// machine made to look as if it had no sound: no sound server, no ALSA device.
DemoRun runDemo(const std::string& environment) {
    lk::test::TempDir dir;
    std::string alsaConfig = dir.write("asound.conf", "");
    std::filesystem::create_directories(dir.pathOf("runtime"));
    std::string sourceRoot = std::filesystem::path(LK_TEST_FIXTURES).parent_path().parent_path().string();
    std::string command = "env -u ALSOFT_DRIVERS -u ALSOFT_LOGLEVEL -u PULSE_SERVER XDG_RUNTIME_DIR='" +
                          dir.pathOf("runtime") + "' ALSA_CONFIG_PATH='" + alsaConfig + "' " + environment +
                          " '" + LK_BIN_DIR + "/larkspin-lua' '" + sourceRoot +
                          "/examples/demo/engine.lua' 2>'" + dir.pathOf("err") + "'";
    DemoRun run;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[256];
        while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) run.out.append(chunk, n);
        pclose(pipe);
    }
    run.err = lk::test::readFile(dir.pathOf("err"));
    return run;
}

TEST(AudioOutput, WithoutADeviceSoundIsOffInOneLine) {
    DemoRun run = runDemo("");
    EXPECT_EQ(lk::test::countOf(run.err, "\n"), 1) << run.err;
    EXPECT_NE(run.err.find("sound is off"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("OpenAL error"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ending the game"), std::string::npos) << run.out;
}

TEST(AudioOutput, TheUsersBackendChoiceIsKept) {
    // ALSA alone finds no device here: the failure shows, but no fallback is chosen.
    DemoRun alsa = runDemo("ALSOFT_DRIVERS=alsa");
    EXPECT_EQ(alsa.err.find("sound is off"), std::string::npos) << alsa.err;
    EXPECT_EQ(alsa.err.find("ALSA lib"), std::string::npos) << alsa.err;
    EXPECT_NE(alsa.out.find("OpenAL error 40961 in call to LKAudioContextOpen: alcOpenDevice"),
              std::string::npos)
        << alsa.out;
    DemoRun null = runDemo("ALSOFT_DRIVERS=null");
    EXPECT_EQ(null.err, "");
    EXPECT_EQ(null.out.find("OpenAL error"), std::string::npos) << null.out;
}

} // namespace
