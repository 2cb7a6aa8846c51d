/*
 * The play_sounds example runs in a process of its own with its output sent to a wave file, and
 * that file is then searched for sound. Two tones of 0.4 s go in, one Ogg and one CAF, so two
 * separate runs of that length must come out.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/audio/wave/WaveOutput.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempDir.h"

namespace {

namespace wave = lk::test::wave;

// Lengths in seconds of the runs of sound in samples, measured in 10 ms
// windows; blips shorter than 50 ms are not counted.
std::vector<double> soundingRuns(const std::vector<int16_t>& samples) {
    constexpr std::size_t window = wave::kRate / 100;
    std::vector<double> runs;
    bool sounding = false;
    for (std::size_t at = 0; at + window <= samples.size(); at += window) {
        std::vector<int16_t> part(samples.begin() + at, samples.begin() + at + window);
        bool now = wave::peak(part) > 1000;
        // A run opens at the first loud window and grows by 0.01 for each one, so 40 loud windows
        // make 0.4.
        if (now && !sounding) runs.push_back(0);
        if (now) runs.back() += 0.01;
        sounding = now;
        // A run is judged once a quiet window follows it: four loud windows give 0.04 and are
        // dropped.
        if (!sounding && !runs.empty() && runs.back() < 0.05) runs.pop_back();
    }
    return runs;
}

TEST(PlaySoundsExample, BothFilesReachTheOutput) {
    lk::test::TempDir dir;
    // 44100 * 2 / 5 is 17640 frames, or 0.4 s; the CAF gets 8820 frames at 22050 Hz for the same
    // length.
    lk::test::writeOgg(dir.pathOf("a.ogg"), 1, 44100, lk::test::tone(44100 * 2 / 5, 1, 440, 0.5f));
    lk::test::writeCaf(dir.pathOf("b.caf"), lk::test::CafFormat{"lpcm", 2, 16, true, 22050},
                       lk::test::bytesOf(lk::test::tone(22050 * 2 / 5, 2, 330, 0.5f, 22050)));
    std::string output = dir.pathOf("out.wav");
    wave::writeConfig(dir.pathOf("wave.conf"), output);
    std::string sourceRoot = std::filesystem::path(LK_TEST_FIXTURES).parent_path().parent_path().string();
    std::string command = "ALSOFT_DRIVERS=wave ALSOFT_CONF='" + dir.pathOf("wave.conf") + "' '" + LK_BIN_DIR +
                          "/larkspin-lua' '" + sourceRoot + "/examples/audio/play_sounds.lua' '" +
                          dir.pathOf("a.ogg") + "' '" + dir.pathOf("b.caf") + "'";
    std::string printed;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[256];
        while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) printed.append(chunk, n);
        // pclose waits for the example to exit, so the wave file is no longer growing when it is
        // measured.
        EXPECT_EQ(pclose(pipe), 0);
    }
    // Sounds collected at the end while still queued on a source report their buffers in use.
    EXPECT_EQ(printed.find("played " + dir.pathOf("a.ogg") + "\nplayed " + dir.pathOf("b.caf") + "\n"), 0u)
        << printed;
    std::vector<double> runs = soundingRuns(wave::read(output, 0, wave::frames(output)));
    ASSERT_EQ(runs.size(), 2u) << ::testing::PrintToString(runs);
    // The tolerance leaves room for windows that a tone only partly fills at its edges.
    for (double run : runs) EXPECT_NEAR(run, 0.4, 0.06);
}

} // namespace
