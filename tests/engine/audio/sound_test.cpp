#include <AL/alext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "engine/audio/LKAudioContext.h"
#include "engine/audio/SGSound.h"
#include "platform/media/AudioFileReader.h"
#include "tests/support/Capture.h"
#include "tests/support/Engine.h"
#include "tests/support/SoundFiles.h"

namespace {

using lk::test::bytesOf;
using lk::test::CafFormat;
using lk::test::tone;

// The -1 defaults mark a value that was never filled in, which differs from the 0 an empty buffer
// reports.
struct BufferInfo {
    ALint size = -1, bits = -1, channels = -1, frequency = -1;
    bool operator==(const BufferInfo&) const = default;
};

// GoogleTest finds this function by its name and argument type and uses it to print both sides of
// a failed comparison.
void PrintTo(const BufferInfo& info, std::ostream* out) {
    *out << info.size << " bytes, " << info.bits << " bits, " << info.channels << " channels, "
         << info.frequency << " Hz";
}

BufferInfo infoOf(ALuint buffer) {
    BufferInfo info;
    alGetBufferi(buffer, AL_SIZE, &info.size);
    alGetBufferi(buffer, AL_BITS, &info.bits);
    alGetBufferi(buffer, AL_CHANNELS, &info.channels);
    alGetBufferi(buffer, AL_FREQUENCY, &info.frequency);
    return info;
}

class Sound : public ::testing::Test {
protected:
    // The sounds are locals of the test bodies or of decoded(), so their buffers are gone before
    // the context closes here.
    ~Sound() override { LKAudioContextClose(context); }

    std::string path(const std::string& name) const { return dir.pathOf(name); }

    // The one buffer of a sound decoded from path.
    BufferInfo decoded(const std::string& file) {
        // The sound and its buffer last only for this call, so the properties are copied out. A
        // sound without buffers gives -1 in each field.
        SGSound sound(file.c_str());
        EXPECT_EQ(sound.bufferCount, 1);
        if (!sound.buffers) return {};
        return infoOf(sound.buffers[0]);
    }

    LKAudioContext* context = LKAudioContextOpen();
    lk::test::TempDir dir;
};

ALint sourceInt(ALuint source, ALenum parameter) {
    ALint value = -1;
    alGetSourcei(source, parameter, &value);
    return value;
}

// Deleting buffers that a source still holds fails, and they stayed allocated
// for the life of the process. A source that plays the sound plays it to its
// end (its player may be gone); any other source holding it lets go at once.
TEST_F(Sound, DeletingASoundLeavesNoBuffersAndNoErrors) {
    struct Case {
        const char* what;
        void (*after)(ALuint source); // what happens to the playing source before the delete
        bool reserved;                // still held by a player
        bool playsOn;
    };
    const Case cases[] = {
        {"playing", [](ALuint) {}, true, true},
        {"paused", [](ALuint s) { alSourcePause(s); }, true, false},
        {"stopped", [](ALuint s) { alSourceStop(s); }, true, false},
        {"playing, its player gone", [](ALuint) {}, false, true},
        {"paused, its player gone", [](ALuint s) { alSourcePause(s); }, false, false},
        {"stopped, its player gone", [](ALuint s) { alSourceStop(s); }, false, false},
    };
    auto startLooping = [](LKAudioSource* entry, SGSound* sound) {
        alSourcei(entry->source, AL_LOOPING, AL_TRUE);
        LKAudioSourceQueue(entry, sound->buffers, 1, "queue");
        alSourcePlay(entry->source);
    };
    SGSound* other = lk::test::silentSound(1);
    LKAudioSource* otherSource = LKAudioContextReserveSource(context);
    ASSERT_NE(otherSource, nullptr);
    startLooping(otherSource, other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SGSound* sound = lk::test::silentSound(1);
        ALuint buffer = sound->buffers[0];
        LKAudioSource* entry = LKAudioContextReserveSource(context);
        ASSERT_NE(entry, nullptr);
        startLooping(entry, sound);
        ASSERT_EQ(LKAudioSourceState(entry), AL_PLAYING);
        c.after(entry->source);
        if (!c.reserved) LKAudioSourceRelease(entry);

        auto out = lk::test::captureStdout();
        sound->release();
        if (c.playsOn) {
            EXPECT_EQ(LKAudioSourceState(entry), AL_PLAYING);
            EXPECT_EQ(alIsBuffer(buffer), AL_TRUE) << "kept while it sounds";
            alSourceStop(entry->source);
            LKAudioSourceRelease(entry);
            LKAudioSourceRelease(LKAudioContextReserveSource(context));
        }
        EXPECT_EQ(out.text(), "");
        EXPECT_EQ(alIsBuffer(buffer), AL_FALSE) << "the buffer was deleted";
        EXPECT_NE(LKAudioSourceState(entry), AL_PLAYING);
        EXPECT_EQ(sourceInt(entry->source, AL_BUFFERS_QUEUED), 0);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        LKAudioSourceRelease(entry);
    }
    EXPECT_EQ(LKAudioSourceState(otherSource), AL_PLAYING) << "a source playing another sound plays on";
    EXPECT_EQ(sourceInt(otherSource->source, AL_BUFFERS_QUEUED), 1);

    // A context closing with a deleted sound still playing deletes its buffers too.
    LKAudioContext* second = LKAudioContextOpen();
    SGSound* sound = lk::test::silentSound(1);
    startLooping(LKAudioContextReserveSource(second), sound);
    auto out = lk::test::captureStdout();
    sound->release();
    LKAudioContextClose(second);
    EXPECT_EQ(out.text(), "");

    alSourceStop(otherSource->source);
    LKAudioSourceRelease(otherSource);
    other->release();
}

TEST(HasSuffix, ComparesTheEndByteByByte) {
    EXPECT_TRUE(hasSuffix("a.ogg", ".ogg"));
    EXPECT_TRUE(hasSuffix(".ogg", ".ogg"));
    // The text is shorter than the suffix here, so the comparison must not start before its
    // beginning.
    EXPECT_FALSE(hasSuffix("ogg", ".ogg"));
    EXPECT_FALSE(hasSuffix("a.OGG", ".ogg"));
    EXPECT_FALSE(hasSuffix("a.ogg.wav", ".ogg"));
    EXPECT_TRUE(hasSuffix("", ""));
}

TEST_F(Sound, OggGivesOne16BitBufferOfItsChannels) {
    std::string mono = path("tone.ogg"), stereo = path("stereo.ogg");
    lk::test::writeOgg(mono, 1, 44100, tone(44100, 1, 440, 0.5f));
    lk::test::writeOgg(stereo, 2, 22050, tone(11025, 2, 440, 0.5f, 22050));
    // AL_SIZE is in bytes: 44100 mono frames of 2 bytes make 88200, and 11025 stereo frames of 4
    // bytes make 44100.
    EXPECT_EQ(decoded(mono), (BufferInfo{88200, 16, 1, 44100}));
    EXPECT_EQ(decoded(stereo), (BufferInfo{11025 * 4, 16, 2, 22050}));
}

// A frame of 3, 5 or 6 channels does not divide a chunk: the decoder used to
// ask for less than one frame, fail and give up after 128 KiB.
TEST_F(Sound, OggOfMoreThanTwoChannelsIsReadWholeAndMixedToMono) {
    for (auto [channels, frames] : {std::pair{3, 60000}, {5, 60000}, {6, 60000}, {8, 60000}, {3, 0}}) {
        SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(frames) + " frames");
        std::string file = path("many.ogg");
        lk::test::writeOgg(file, channels, 32000, tone(frames, channels, 440, 0.5f, 32000));
        auto out = lk::test::captureStdout();
        EXPECT_EQ(decoded(file), (BufferInfo{frames * 2, 16, 1, 32000}));
        EXPECT_EQ(out.text(), "");

        OggVorbis_File ogg;
        ASSERT_TRUE(oggOpen(file.c_str(), &ogg));
        databuffer* chunks = oggDecodeToChunks(&ogg);
        for (databuffer* chunk = chunks; chunk; chunk = chunk->next)
            EXPECT_EQ(chunk->size % (2u * channels), 0u) << "whole frames in every chunk";
        EXPECT_EQ(databuffer_totalsize(chunks), 2u * channels * frames);
        databuffer_free(chunks);
        ov_clear(&ogg);
    }
}

TEST_F(Sound, OggOfExactlyOneChunkEndsWithAnEmptyChunk) {
    std::string file = path("chunk.ogg");
    // The chunk size is in bytes and a sample takes two, so half as many samples fill one chunk
    // exactly: 65536 samples for 131072 bytes.
    lk::test::writeOgg(file, 1, 44100, tone(databufferChunkSize / 2, 1, 440, 0.5f));
    OggVorbis_File ogg;
    ASSERT_TRUE(oggOpen(file.c_str(), &ogg));
    databuffer* chunks = oggDecodeToChunks(&ogg);
    // The end of the stream shows only in a read after the first chunk is full. A second chunk has
    // been started by then and stays empty.
    EXPECT_EQ(databuffer_count(chunks), 2u);
    EXPECT_EQ(chunks->size, databufferChunkSize);
    EXPECT_EQ(chunks->next->size, 0u);
    EXPECT_EQ(databuffer_totalsize(chunks), 131072u);
    // The chunks and the Ogg stream are separate resources, and decoding frees neither.
    databuffer_free(chunks);
    ov_clear(&ogg);
}

TEST(OggDecoding, AStreamThatOnlyFailsStopsAfter100Errors) {
    // A stream record that was never opened: every read fails.
    OggVorbis_File never{};
    auto out = lk::test::captureStdout();
    auto err = lk::test::captureStderr();
    databuffer* chunks = oggDecodeToChunks(&never);
    // Each failed read prints one message to standard output, and giving up adds a single line to
    // standard error.
    EXPECT_EQ(lk::test::countOf(out.text(), "Ogg read had an error"), 100);
    EXPECT_EQ(lk::test::countOf(err.text(), "\n"), 1);
    // Even with nothing decoded the result is one empty chunk, not null, and it still has to be
    // freed.
    EXPECT_EQ(databuffer_count(chunks), 1u);
    EXPECT_EQ(databuffer_totalsize(chunks), 0u);
    databuffer_free(chunks);
}

TEST_F(Sound, StoredLinearPCMCafIsGivenAsStored) {
    std::vector<uint8_t> bytes = bytesOf(tone(1000, 2, 300, 0.7f));
    std::string file = path("stereo.caf");
    lk::test::writeCaf(file, CafFormat{"lpcm", 2, 16, true, 32000}, bytes);

    lk::media::StoredAudioFile reader;
    ASSERT_TRUE(reader.open(file));
    std::vector<uint8_t> read;
    // The bytes are compared here because the buffer check below sees only the shape of the data:
    // 1000 stereo frames of 4 bytes make 4000.
    ASSERT_TRUE(reader.readBytes(read));
    EXPECT_EQ(read, bytes);

    EXPECT_EQ(decoded(file), (BufferInfo{4000, 16, 2, 32000}));
}

TEST_F(Sound, CafFormatsAndTheirOutcomes) {
    // Each row gives a CAF format, the number of data bytes to write, and the expected result. 102
    // bytes of 16-bit stereo hold 25 whole frames, so 100 bytes remain; a rate of 11025.9 is cut
    // to 11025; 100 ulaw bytes become 100 samples of 2 bytes, so 200. Big-endian data is turned
    // down at 16 bits but accepted at 8, where byte order means nothing.
    struct Case {
        CafFormat format;
        std::size_t bytes;
        // When false, buffers is null, yet bufferCount is still 1, so code that uses a sound must
        // test the pointer and not the count.
        bool hasBuffer;
        BufferInfo info;
        // This is the exact text expected on standard output; an empty string means that nothing
        // may be printed, even for a format without a buffer.
        const char* printed;
    } cases[] = {
        {{"lpcm", 1, 8, true, 8000}, 100, true, {100, 8, 1, 8000}, ""},
        {{"lpcm", 2, 8, true, 8000}, 100, true, {100, 8, 2, 8000}, ""},
        {{"lpcm", 1, 16, true, 11025.9}, 100, true, {100, 16, 1, 11025}, ""},
        // Cut off inside a frame: the whole frames are kept.
        {{"lpcm", 2, 16, true, 8000}, 102, true, {100, 16, 2, 8000}, ""},
        {{"lpcm", 1, 16, false, 8000}, 100, false, {}, ""},
        {{"lpcm", 1, 8, false, 8000}, 100, true, {100, 8, 1, 8000}, ""},
        // OpenAL has no 24-bit format: the buffer stays empty and the error is printed.
        {{"lpcm", 1, 24, true, 8000},
         99,
         true,
         {0, 8, 1, 0},
         "OpenAL error 40962 in call to CAFToOpenAL: alBufferData\n"},
        // Compressed CAF goes through the converting reader: mono 16-bit.
        {{"ulaw", 1, 8, true, 8000}, 100, true, {200, 16, 1, 8000}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format.formatID) + " " + std::to_string(c.format.bitsPerChannel) +
                     (c.format.littleEndian ? " LE " : " BE ") + std::to_string(c.bytes));
        std::string file = path("case.caf");
        // The fill value does not matter because only the buffer's shape is compared. Each round
        // overwrites the same file.
        lk::test::writeCaf(file, c.format, std::vector<uint8_t>(c.bytes, 0x40));
        auto out = lk::test::captureStdout();
        SGSound sound(file.c_str());
        EXPECT_EQ(out.text(), c.printed);
        EXPECT_EQ(sound.bufferCount, 1);
        // A mismatch has to end the test here, since the code below would otherwise read through a
        // null pointer.
        ASSERT_EQ(sound.buffers != nullptr, c.hasBuffer);
        if (!c.hasBuffer) continue;
        EXPECT_EQ(infoOf(sound.buffers[0]), c.info);
    }
}

// A loopback device of its own, current while it lives: what a buffer sounds
// like, rendered on demand and compared sample by sample.
class LoopbackOutput {
public:
    static constexpr int kRate = 48000;

    LoopbackOutput() {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render_ =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        device_ = open ? open(nullptr) : nullptr;
        // Float output is not dithered, and without a limiter no gain carries
        // from one rendering into the next: the same samples render the same.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                     ALC_FLOAT_SOFT,           ALC_FREQUENCY,   kRate,
                                     ALC_OUTPUT_LIMITER_SOFT,  ALC_FALSE,       0};
        context_ = device_ ? alcCreateContext(device_, attributes) : nullptr;
        previous_ = alcGetCurrentContext();
        alcMakeContextCurrent(context_);
    }
    ~LoopbackOutput() {
        alcMakeContextCurrent(previous_);
        if (context_) alcDestroyContext(context_);
        if (device_) alcCloseDevice(device_);
    }
    LoopbackOutput(const LoopbackOutput&) = delete;
    LoopbackOutput& operator=(const LoopbackOutput&) = delete;

    bool ok() const { return context_ != nullptr && render_ != nullptr; }

    // Interleaved stereo output of frames while buffer plays from its start.
    std::vector<float> play(ALuint buffer, int frames) {
        ALuint source = 0;
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcePlay(source);
        std::vector<float> out(static_cast<std::size_t>(frames) * 2);
        render_(device_, out.data(), frames);
        alSourceStop(source);
        alDeleteSources(1, &source);
        return out;
    }

private:
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    ALCcontext* previous_ = nullptr;
    LPALCRENDERSAMPLESSOFT render_ = nullptr;
};

std::vector<uint8_t> held(const std::vector<uint8_t>& frames, std::size_t frameBytes, int times) {
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i + frameBytes <= frames.size(); i += frameBytes) {
        for (int k = 0; k < times; ++k)
            out.insert(out.end(), frames.begin() + i, frames.begin() + i + frameBytes);
    }
    return out;
}

// CAF stores 8-bit linear PCM signed and OpenAL takes it unsigned: a stored
// -128 must reach OpenAL as 0, 0 as 128 and 127 as 255. A loaded sound plays
// exactly as a buffer filled with the bytes it should hold.
TEST(StoredSound, EightBitCafSamplesReachOpenALUnsigned) {
    LoopbackOutput output;
    ASSERT_TRUE(output.ok());
    lk::test::TempDir dir;
    const std::vector<uint8_t> signedMono = {0x80, 0xff, 0x00, 0x01, 0x7f};
    const std::vector<uint8_t> unsignedMono = {0x00, 0x7f, 0x80, 0x81, 0xff};
    const std::vector<uint8_t> signedStereo = {0x80, 0x7f, 0x00, 0x80, 0x7f, 0x01, 0xff, 0x00};
    const std::vector<uint8_t> unsignedStereo = {0x00, 0xff, 0x80, 0x00, 0xff, 0x81, 0x7f, 0x80};
    const std::vector<uint8_t> mono16 = bytesOf({-32768, -256, 0, 256, 32512});
    struct Case {
        const char* what;
        CafFormat format; // 8-bit WAV when formatID is null
        std::vector<uint8_t> stored;
        bool signedSamples;
        ALenum alFormat;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"8-bit mono",
         {"lpcm", 1, 8, true, LoopbackOutput::kRate},
         signedMono,
         true,
         AL_FORMAT_MONO8,
         unsignedMono},
        {"8-bit stereo",
         {"lpcm", 2, 8, true, LoopbackOutput::kRate},
         signedStereo,
         true,
         AL_FORMAT_STEREO8,
         unsignedStereo},
        // The endian flag means nothing to single bytes; they are signed still.
        {"8-bit mono, big-endian flag",
         {"lpcm", 1, 8, false, LoopbackOutput::kRate},
         signedMono,
         true,
         AL_FORMAT_MONO8,
         unsignedMono},
        {"16-bit mono", {"lpcm", 1, 16, true, LoopbackOutput::kRate}, mono16, true, AL_FORMAT_MONO16, mono16},
        // Unsigned as stored: a WAV file named .caf goes through the same reader and keeps its bytes.
        {"8-bit WAV",
         {nullptr, 1, 8, true, LoopbackOutput::kRate},
         unsignedMono,
         false,
         AL_FORMAT_MONO8,
         unsignedMono},
    };
    constexpr int kHold = 400; // frames each value is held
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t frameBytes =
            static_cast<std::size_t>(c.format.channels) * c.format.bitsPerChannel / 8;
        std::string file = dir.pathOf("case.caf");
        std::vector<uint8_t> stored = held(c.stored, frameBytes, kHold);
        if (c.format.formatID)
            lk::test::writeCaf(file, c.format, stored);
        else
            lk::test::writeWav8(file, c.format.channels, LoopbackOutput::kRate, stored);

        lk::media::StoredAudioFile reader;
        ASSERT_TRUE(reader.open(file));
        EXPECT_EQ(reader.format().signedSamples, c.signedSamples);

        std::vector<uint8_t> expected = held(c.expected, frameBytes, kHold);
        ALuint reference = 0;
        alGenBuffers(1, &reference);
        alBufferData(reference, c.alFormat, expected.data(), static_cast<ALsizei>(expected.size()),
                     LoopbackOutput::kRate);
        const int frames = static_cast<int>(stored.size() / frameBytes) + 200;
        std::vector<float> wanted = output.play(reference, frames);
        alDeleteBuffers(1, &reference);

        auto out = lk::test::captureStdout();
        SGSound sound(file.c_str());
        ASSERT_NE(sound.buffers, nullptr);
        EXPECT_EQ(infoOf(sound.buffers[0]).bits, c.format.bitsPerChannel);
        std::vector<float> played = output.play(sound.buffers[0], frames);
        EXPECT_EQ(out.text(), "");
        EXPECT_EQ(alGetError(), AL_NO_ERROR);

        EXPECT_GT(*std::max_element(wanted.begin(), wanted.end()), 0.25f) << "the reference sounds";
        EXPECT_LT(*std::min_element(wanted.begin(), wanted.end()), -0.25f) << "the reference sounds";
        EXPECT_EQ(played, wanted);
    }
}

TEST_F(Sound, OtherFilesAreMixedToMono16) {
    std::vector<int16_t> samples;
    for (int i = 0; i < 500; ++i) {
        // Left and right differ so that the mix can be told from a copy of one channel: (1000 +
        // 3000) / 2 is 2000.
        samples.push_back(1000);
        samples.push_back(3000);
    }
    std::string file = path("stereo.wav");
    lk::test::writeWav(file, 2, 22050, samples);

    lk::media::MonoSound mono;
    ASSERT_EQ(lk::media::decodeToMono16(file, mono), lk::media::ConvertStatus::decoded);
    EXPECT_EQ(mono.sampleRate, 22050);
    ASSERT_EQ(mono.samples.size(), 500u);
    EXPECT_EQ(mono.samples.front(), 2000);
    EXPECT_EQ(mono.samples.back(), 2000);

    EXPECT_EQ(decoded(file), (BufferInfo{1000, 16, 1, 22050}));
    // The suffix test is case-sensitive: a stereo CAF named in upper case goes to the converting reader.
    std::string upper = path("TONE.CAF");
    lk::test::writeCaf(upper, CafFormat{"lpcm", 2, 16, true, 8000}, bytesOf(tone(800, 2, 300, 0.5f, 8000)));
    // 800 frames mixed to mono make 1600 bytes; taken as stored they would be 3200 bytes in 2
    // channels.
    EXPECT_EQ(decoded(upper), (BufferInfo{1600, 16, 1, 8000}));
}

TEST_F(Sound, MoreThanTwoChannelsThrows) {
    std::string file = path("four.wav");
    lk::test::writeWav(file, 4, 8000, std::vector<int16_t>(400, 7));
    auto err = lk::test::captureStderr();
    // The constructor throws a plain int, which a handler for std::exception would not catch.
    EXPECT_THROW(SGSound(file.c_str()), int);
    EXPECT_EQ(lk::test::countOf(err.text(), "\n"), 1);
}

// Bad files of every kind: nil from the script with one log line, or a
// sound without buffers; never a crash or a hang.
TEST(SoundScript, BadFilesGiveNilWithOneLogLine) {
    lk::test::Engine engine;
    const lk::test::TempDir& dir = engine.dir();
    std::string ogg;
    {
        // Valid files are made first so that the header cases below can be cut from real
        // beginnings.
        lk::test::writeOgg(dir.pathOf("good.ogg"), 1, 8000, tone(8000, 1, 300, 0.5f, 8000));
        ogg = lk::test::readFile(dir.pathOf("good.ogg"));
    }
    std::vector<uint8_t> pcm = bytesOf(tone(100, 1, 300, 0.5f));
    lk::test::writeCaf(dir.pathOf("good.caf"), CafFormat{}, pcm);
    std::string caf = lk::test::readFile(dir.pathOf("good.caf"));
    lk::test::writeWav(dir.pathOf("good.wav"), 1, 8000, tone(100, 1, 300, 0.5f, 8000));
    std::string wav = lk::test::readFile(dir.pathOf("good.wav"));
    std::string garbage(3000, '\x5a');
    struct Case {
        std::string name;
        std::string contents;
        // False for paths that must not exist when the script opens them.
        bool write;
    } cases[] = {
        {"missing.ogg", "", false},
        {"missing.caf", "", false},
        {"missing.wav", "", false},
        {"empty.ogg", "", true},
        {"empty.caf", "", true},
        {"empty.wav", "", true},
        {"garbage.ogg", garbage, true},
        {"garbage.caf", garbage, true},
        {"garbage.wav", garbage, true},
        {"header.ogg", ogg.substr(0, 40), true},
        {"header.caf", caf.substr(0, 30), true},
        {"header.wav", wav.substr(0, 20), true},
        {"folder.ogg/", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.write) dir.write(c.name, c.contents);
        // The capture is new in each round, so the line count covers this file alone.
        auto err = lk::test::captureStderr();
        EXPECT_EQ(engine.eval("scenegraph.sound.new('" + dir.pathOf(c.name) + "')"), "nil");
        std::string text = err.text();
        EXPECT_EQ(lk::test::countOf(text, "\n"), 1) << text;
        // The single line must also name the file, so that a script's user can tell which one
        // failed.
        EXPECT_NE(text.find(c.name), std::string::npos) << text;
    }
    EXPECT_EQ(engine.eval("scenegraph.sound.new()"), "nil");
    EXPECT_EQ(engine.eval("scenegraph.sound.new({})"), "nil");
}

TEST(SoundScript, DamagedStreamsKeepWhatDecodes) {
    lk::test::Engine engine;
    const lk::test::TempDir& dir = engine.dir();
    // Noise compresses poorly, which makes the file long enough for its middle to lie in audio
    // data, well past the headers.
    lk::test::writeOgg(dir.pathOf("long.ogg"), 1, 44100, lk::test::noise(88200, 1, 0.3f));
    std::string ogg = lk::test::readFile(dir.pathOf("long.ogg"));
    std::string damaged = ogg;
    // Ogg pages carry a checksum, so changing 16 bytes spoils the page around them. The decoder
    // reports that gap once and carries on with the next page.
    for (std::size_t i = ogg.size() / 2; i < ogg.size() / 2 + 16; ++i) damaged[i] = static_cast<char>(i * 7);
    dir.write("damaged.ogg", damaged);
    dir.write("truncated.ogg", ogg.substr(0, ogg.size() / 2));
    lk::test::writeCaf(dir.pathOf("long.caf"), CafFormat{}, bytesOf(tone(4000, 1, 300, 0.5f)));
    std::string caf = lk::test::readFile(dir.pathOf("long.caf"));
    dir.write("truncated.caf", caf.substr(0, caf.size() / 2));
    struct Case {
        const char* name;
        // The whole output must match: one message for the damaged stream, and none for files that
        // simply end early.
        const char* printed;
    } cases[] = {{"damaged.ogg", "Ogg read had an error"}, {"truncated.ogg", ""}, {"truncated.caf", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = lk::test::captureStdout();
        EXPECT_TRUE(engine.run("sound = scenegraph.sound.new('" + dir.pathOf(c.name) + "') assert(sound)"))
            << engine.lastError();
        EXPECT_EQ(out.text(), c.printed);
    }
}

TEST(SoundScript, SoundsGoIntoSoundPorts) {
    lk::test::Engine engine;
    lk::test::writeCaf(engine.dir().pathOf("s.caf"), CafFormat{}, bytesOf(tone(100, 1, 300, 0.5f)));
    // The same sound is put into a player's port directly and then reaches it through a connected
    // attribute node; it must be readable both ways.
    EXPECT_TRUE(engine.run(R"(
        local sound = scenegraph.sound.new(')" +
                           engine.dir().pathOf("s.caf") + R"(')
        local player = scenegraph.soundPlayerNode.new()
        player:setValueForPort(sound, player.sound, true)
        assert(player:valueForPort(player.sound) ~= nil)
        local attribute = scenegraph.attributeNode.new(scenegraph.SOUND)
        attribute:setValueForPort(sound, 0, true)
        player:connectPortTo(player.sound, attribute, 0)
        assert(player:valueForPort(player.sound) ~= nil)
    )")) << engine.lastError();
}

} // namespace
