// Peak resident memory of streaming a 10-minute AAC track, over the process
// without music (an engine context open and a short AAC effect loaded, so that
// FFmpeg's code is in both): a few seconds through the OpenAL output, then the
// whole track read through by the same decoding path at full speed. The music
// stream's OpenAL context is part of the growth (about 8 MB with OpenAL Soft
// 1.19, whatever its attributes).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/audio/LKAudioContext.h"
#include "engine/audio/SGSound.h"
#include "engine/core/LKHostServices.h"
#include "platform/media/MusicStream.h"
#include "tests/support/TempDir.h"

namespace {

double peakResidentMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_StreamTenMinutes(benchmark::State& state) {
    lk::test::TempDir dir;
    std::string track = dir.pathOf("ten-minutes.m4a");
    std::string command = "ffmpeg -loglevel error -nostdin -y -f lavfi -i 'sine=frequency=440:duration=600' "
                          "-ac 2 -ar 44100 -c:a aac -b:a 128k '" +
                          track + "'";
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("ffmpeg could not make the track");
        return;
    }
    std::string effect = dir.pathOf("effect.m4a");
    command = "ffmpeg -loglevel error -nostdin -y -f lavfi -i 'sine=frequency=660:duration=1' -c:a aac '" +
              effect + "'";
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("ffmpeg could not make the effect");
        return;
    }
    LKAudioContext* context = LKAudioContextOpen();
    (new SGSound(effect.c_str()))->release();
    double before = peakResidentMB();
    for (auto _ : state) {
        LKPlayAACFile(track.c_str(), 0);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        state.counters["playing"] = IsAACFilePlaying();
        state.counters["played_growth_MB"] = peakResidentMB() - before;
        LKStopAACFile();
        lk::media::MusicStream readThrough(nullptr);
        readThrough.load(track, false);
        readThrough.play();
        while (readThrough.isPlaying()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    state.counters["rss_before_MB"] = before;
    state.counters["peak_growth_MB"] = peakResidentMB() - before;
    LKAudioContextClose(context);
}

BENCHMARK(BM_StreamTenMinutes)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
