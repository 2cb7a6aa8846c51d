// Music tracks as the music stream reads them, against the same files read as
// sounds: an Ogg Vorbis track holds exactly the frames its stream declares,
// as many as a sound gets, and a loop starts again on the very first one.
#include <gtest/gtest.h>

#include <AL/al.h>

#include <string>
#include <vector>

#include "engine/audio/LKAudioContext.h"
#include "engine/audio/SGSound.h"
#include "platform/media/TrackDecoder.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempDir.h"

namespace {

using lk::test::noise;
using lk::test::tone;

std::vector<int16_t> decodeAll(lk::media::TrackDecoder& track) {
    std::vector<int16_t> samples;
    while (track.decode(samples, 4096) > 0) {
    }
    return samples;
}

TEST(MusicTrack, OggTracksAreExactlyTheirFramesAndLoopOnTheFirstOne) {
    LKAudioContext* context = LKAudioContextOpen();
    lk::test::TempDir dir;
    struct Case {
        int channels;
        int frames;
        int rate;
        int outputChannels;
    } cases[] = {
        {1, 44100, 44100, 1}, {2, 30001, 44100, 2}, {1, 1234, 22050, 1},
        {2, 7, 8000, 2},      {6, 20000, 48000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.frames) + " frames");
        std::string path = dir.pathOf("track.ogg");
        lk::test::writeOgg(path, c.channels, c.rate, noise(c.frames, c.channels, 0.4f));
        std::string error;
        auto track = lk::media::openTrack(path, error);
        ASSERT_TRUE(track) << error;
        EXPECT_EQ(track->outputChannels(), c.outputChannels);
        EXPECT_EQ(track->sampleRate(), c.rate);
        std::vector<int16_t> first = decodeAll(*track);
        EXPECT_EQ(first.size(), static_cast<std::size_t>(c.frames) * c.outputChannels);

        SGSound sound(path.c_str());
        ALint bytes = 0, channels = 0;
        alGetBufferi(sound.buffers[0], AL_SIZE, &bytes);
        alGetBufferi(sound.buffers[0], AL_CHANNELS, &channels);
        EXPECT_EQ(static_cast<std::size_t>(bytes), first.size() * sizeof(int16_t)) << "as long as the sound";
        EXPECT_EQ(channels, c.outputChannels);

        ASSERT_TRUE(track->rewind());
        std::vector<int16_t> again = decodeAll(*track);
        EXPECT_TRUE(again == first) << "the second time round is the same, sample for sample";
    }
    LKAudioContextClose(context);
}

TEST(MusicTrack, OtherFilesStillPlayThroughTheConvertingDecoder) {
    lk::test::TempDir dir;
    std::string wav = dir.pathOf("tone.wav");
    lk::test::writeWav(wav, 2, 22050, tone(2205, 2, 440, 0.3f, 22050));
    std::string error;
    auto track = lk::media::openTrack(wav, error);
    ASSERT_TRUE(track) << error;
    EXPECT_EQ(track->outputChannels(), 2);
    EXPECT_EQ(decodeAll(*track).size(), 2205u * 2);
    std::string text = dir.write("notes.ogg", "not a sound at all");
    EXPECT_FALSE(lk::media::openTrack(text, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
