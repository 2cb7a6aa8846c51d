#pragma once
// Small writers of real sound files for tests: WAV, CAF and Ogg Vorbis.
#include <cstdint>
#include <string>
#include <vector>

class SGSound;

namespace lk::test {

// A sound (reference count 1) whose one buffer holds seconds of silence at
// 8 kHz mono; needs a current OpenAL context.
SGSound* silentSound(float seconds);

// Interleaved samples of a sine tone: frames x channels, amplitude 0..1.
std::vector<int16_t> tone(int frames, int channels, float frequency, float amplitude, int rate = 44100);

// Interleaved white noise, the same for every call: encoders cannot shrink it.
std::vector<int16_t> noise(int frames, int channels, float amplitude);

void writeWav(const std::string& path, int channels, int rate, const std::vector<int16_t>& samples);
// Unsigned 8-bit samples, as WAV stores them.
void writeWav8(const std::string& path, int channels, int rate, const std::vector<uint8_t>& samples);

struct CafFormat {
    const char* formatID = "lpcm";
    int channels = 1;
    int bitsPerChannel = 16;
    bool littleEndian = true;
    double sampleRate = 44100;
    int bytesPerPacket = 0; // 0: channels x bits / 8
    bool floatingPoint = false;
};
// The audio bytes are written as given.
void writeCaf(const std::string& path, const CafFormat& format, const std::vector<uint8_t>& audio);
std::vector<uint8_t> bytesOf(const std::vector<int16_t>& samples, bool bigEndian = false);

// Encodes the samples with libvorbis (quality 0.4).
void writeOgg(const std::string& path, int channels, int rate, const std::vector<int16_t>& samples);

} // namespace lk::test
