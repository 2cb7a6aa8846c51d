// The music stream on the loopback device of virtual time plays by the mix and
// not by the wall clock: however the mix is rendered, a tick or a second at a
// time, a track sounds from the moment it is played, ends when the mix reaches
// its end, and a looping one goes on without a gap.
#include <gtest/gtest.h>

#include <AL/alc.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/media/LoopbackDevice.h"
#include "platform/media/MusicStream.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempDir.h"

namespace {

using lk::media::loopbackChannels;
using lk::media::loopbackRate;

constexpr double tick = 1.0 / 60;
constexpr int windowFrames = loopbackRate / 100;

// The loudest channel's level over each 10 ms of the mix.
std::vector<double> windowLevels(const std::vector<int16_t>& mix) {
    std::vector<double> levels;
    std::size_t window = static_cast<std::size_t>(windowFrames) * loopbackChannels;
    for (std::size_t start = 0; start + window <= mix.size(); start += window) {
        double sum = 0;
        for (std::size_t i = start; i < start + window; ++i) sum += double(mix[i]) * mix[i];
        levels.push_back(std::sqrt(sum / window));
    }
    return levels;
}

TEST(MusicStreamOnLoopback, PlaysByTheMixHoweverItIsRendered) {
    lk::media::useLoopbackDevice();
    ALCdevice* device = lk::media::openOutputDevice();
    ASSERT_NE(device, nullptr) << "no ALC_SOFT_loopback";
    lk::test::TempDir dir;
    struct Case {
        const char* what;
        const char* file;
        double seconds;
        int rate;
        int channels;
        bool looping;
        double step;   // seconds of mix a render
        double mixFor; // seconds of mix in all
    };
    const Case cases[] = {
        {"1 s Ogg, a tick at a time", "a.ogg", 1.0, 44100, 2, false, tick, 1.5},
        {"1 s WAV, a quarter second at a time", "b.wav", 1.0, 22050, 1, false, 0.25, 1.5},
        {"0.3 s Ogg looping, two seconds at a time", "c.ogg", 0.3, 44100, 2, true, 2.0, 6.0},
        {"10 ms WAV looping, 0.1 s at a time", "d.wav", 0.01, 44100, 1, true, 0.1, 1.0},
    };
    double mixed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.pathOf(c.file);
        int frames = static_cast<int>(std::lround(c.seconds * c.rate));
        std::vector<int16_t> samples = lk::test::tone(frames, c.channels, 440, 0.5f, c.rate);
        if (std::string(c.file).find(".ogg") != std::string::npos) {
            lk::test::writeOgg(path, c.channels, c.rate, samples);
        } else {
            lk::test::writeWav(path, c.channels, c.rate, samples);
        }
        std::vector<int16_t> mix;
        auto sink = [&mix](const int16_t* rendered, int count) {
            mix.insert(mix.end(), rendered, rendered + static_cast<std::size_t>(count) * loopbackChannels);
        };
        lk::media::MusicStream stream(device);
        ASSERT_TRUE(stream.load(path, c.looping)) << stream.error();
        stream.play();
        double start = mixed;
        double until = start + c.mixFor;
        double endedAt = -1;
        while (mixed < until - 1e-9) {
            mixed = std::min(until, mixed + c.step);
            lk::media::renderLoopbackUntil(device, mixed, sink);
            if (endedAt < 0 && !stream.isPlaying()) endedAt = mixed - start;
        }
        stream.stop();
        lk::media::renderLoopbackUntil(device, mixed += 0.1, sink);

        std::vector<double> levels = windowLevels(mix);
        double soundedFor = c.looping ? c.mixFor : c.seconds;
        std::size_t sounding = static_cast<std::size_t>(soundedFor * 100) - 1;
        ASSERT_GT(levels.size(), sounding);
        for (std::size_t i = 0; i < sounding; ++i)
            ASSERT_GT(levels[i], 2000) << "a gap at " << i * 10 << " ms";
        if (c.looping) {
            EXPECT_LT(endedAt, 0) << "a looping track ended at " << endedAt << " s";
            continue;
        }
        // The end is told after the render that reaches it, and the rest is silence
        // (the mix's dither aside).
        EXPECT_GE(endedAt, c.seconds);
        EXPECT_LE(endedAt, c.seconds + c.step + 0.002);
        for (std::size_t i = static_cast<std::size_t>(c.seconds * 100) + 1; i < levels.size(); ++i)
            ASSERT_LT(levels[i], 5) << "sound at " << i * 10 << " ms";
    }
    alcCloseDevice(device);
}

} // namespace
