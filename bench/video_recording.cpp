// What recording a video in real time costs the demo: the frames per second the
// player shows over a few seconds of attract mode, without and with
// --record-video, on an Xvfb of its own. The goal: recording keeps at least 90 %
// of the frame rate (cost_percent at most 10).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

namespace {

constexpr double playSeconds = 6.0;
constexpr double splashSeconds = 1.0; // the fade before play, in which no game frame is shown

std::string shellWord(const std::string& text) { return "'" + text + "'"; }

double jsonNumber(const std::string& json, const std::string& name) {
    std::size_t at = json.find("\"" + name + "\":");
    if (at == std::string::npos) return 0;
    return std::strtod(json.c_str() + at + name.size() + 3, nullptr);
}

// Frames shown per second of play; 0 when the run failed.
double framesPerSecond(const lk::test::XServer& x, const lk::test::TempDir& dir, const std::string& video) {
    std::string stats = dir.pathOf("stats.json");
    std::string command =
        "DISPLAY=" + x.display() +
        " ALSOFT_DRIVERS=null LARKSPIN_DEMO_ATTRACT=1 XDG_DATA_HOME=" + shellWord(dir.pathOf("data")) + " " +
        shellWord(std::string(LK_BIN_DIR) + "/larkspin-player") + " --quit-after " +
        std::to_string(playSeconds) + " --stats-file " + shellWord(stats);
    if (!video.empty()) command += " --record-video " + shellWord(video);
    command += " " + shellWord(std::string(LK_BIN_DIR) + "/../demo/Demo.app") + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return 0;
    std::ifstream in(stats);
    std::stringstream json;
    json << in.rdbuf();
    return jsonNumber(json.str(), "frames") / (playSeconds - splashSeconds);
}

void BM_DemoFrameRateWhileRecording(benchmark::State& state) {
    lk::test::XServer x("800x600x24");
    if (!x.ok()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    lk::test::TempDir dir;
    double plain = 0, recording = 0;
    for (auto _ : state) {
        plain = framesPerSecond(x, dir, "");
        recording = framesPerSecond(x, dir, dir.pathOf("demo.mp4"));
    }
    if (plain <= 0 || recording <= 0) {
        state.SkipWithError("the player did not run");
        return;
    }
    state.counters["fps_plain"] = plain;
    state.counters["fps_recording"] = recording;
    state.counters["cost_percent"] = 100.0 * (plain - recording) / plain;
}
BENCHMARK(BM_DemoFrameRateWhileRecording)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
