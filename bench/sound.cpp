// Loading a 10-second stereo Ogg with scenegraph.sound.new against decoding the
// same file with bare vorbisfile into memory (the floor).
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <memory>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "tests/support/Engine.h"
#include "tests/support/SoundFiles.h"

namespace {

// Both benchmarks load the file named here. The statics are built in order on the first call, so
// `dir` must stay above `path`, whose initialiser writes into it; later calls only return the
// reference.
const std::string& oggPath() {
    static lk::test::TempDir dir;
    static const std::string path = [] {
        std::string file = dir.pathOf("ten.ogg");
        std::vector<int16_t> samples = lk::test::noise(44100 * 10, 2, 0.1f);
        std::vector<int16_t> melody = lk::test::tone(44100 * 10, 2, 440, 0.4f);
        // The bound comes from `samples` alone, so `melody` has to be at least as long; both are
        // requested with the same length and channel count.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(samples[i] + melody[i]);
        lk::test::writeOgg(file, 2, 44100, samples);
        return file;
    }();
    return path;
}

void BM_LoadOgg_soundNew(benchmark::State& state) {
    lk::test::Engine engine;
    lua_State* L = engine.L();
    // Fetched ahead of the loop so that generating and encoding the file is not timed.
    const std::string& path = oggPath();
    for (auto _ : state) {
        lua_getglobal(L, "scenegraph");
        lua_getfield(L, -1, "sound");
        lua_getfield(L, -1, "new");
        lua_pushstring(L, path.c_str());
        lua_call(L, 1, 1);
        if (lua_isnil(L, -1)) state.SkipWithError("no sound");
        // The result must leave the stack first: while it is there it is reachable, and the
        // collection below could not free it.
        lua_settop(L, 0);
        // The sound's buffer is deleted with its handle.
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
}

void BM_LoadOgg_vorbisfile(benchmark::State& state) {
    const std::string& path = oggPath();
    for (auto _ : state) {
        OggVorbis_File file;
        if (ov_fopen(path.c_str(), &file) != 0) state.SkipWithError("no file");
        // Four bytes a frame, two channels of 16-bit samples: ten seconds at 44100 Hz is 441000
        // frames, or 1764000 bytes.
        std::vector<char> pcm(static_cast<std::size_t>(ov_pcm_total(&file, -1)) * 4);
        std::size_t used = 0;
        int section = 0;
        // One `ov_read` call may return far less than the space offered, so it is repeated from
        // `used`; zero is the end of the stream and a negative result an error, and both stop the
        // loop.
        while (used < pcm.size()) {
            long n =
                ov_read(&file, pcm.data() + used, static_cast<int>(pcm.size() - used), 0, 2, 1, &section);
            if (n <= 0) break;
            used += static_cast<std::size_t>(n);
        }
        benchmark::DoNotOptimize(pcm.data());
        ov_clear(&file);
    }
}

BENCHMARK(BM_LoadOgg_soundNew)->Name("LoadOgg/soundNew")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOgg_vorbisfile)->Name("LoadOgg/vorbisfile")->Unit(benchmark::kMillisecond);

} // namespace

// The pair has to match the registered names after the slash: 30 ms against 20 ms would print
// 1.500 for `LoadOgg`.
int main(int argc, char** argv) { return lk::bench::runWithRatios(argc, argv, {{"soundNew", "vorbisfile"}}); }
