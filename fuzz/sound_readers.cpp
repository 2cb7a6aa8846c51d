// Fuzzes the sound readers: fuzzed bytes become an .ogg, a .caf and a .wav
// file, each decoded into a sound on OpenAL Soft's null backend, and the .ogg
// is also read as a music track, once round a loop.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/LKAudioContext.h"
#include "engine/audio/SGSound.h"
#include "fuzz/FuzzSupport.h"
#include "platform/media/TrackDecoder.h"

namespace {

std::string stem;

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    stem = (lk::fuzz::runFolder("lk-fuzz-sound") / "input").string();
    LKAudioContextOpen();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* suffix : {".ogg", ".caf", ".wav"}) {
        std::string path = stem + suffix;
        writeFile(path, data, size);
        try {
            SGSound sound(path.c_str());
        } catch (int) {
        }
    }
    std::string error;
    if (auto track = lk::media::openTrack(stem + ".ogg", error)) {
        std::vector<int16_t> samples;
        for (int pass = 0; pass < 2; ++pass) {
            // Bounded: a fuzzed stream may declare hours of audio.
            for (int piece = 0; piece < 64 && track->decode(samples, 4096) > 0; ++piece) samples.clear();
            if (!track->rewind()) break;
        }
    }
    return 0;
}
