#pragma once
// Whole-file sound reading: linear PCM as stored in the file, or any audio
// decoded to mono signed 16-bit at the file's own rate.
#include <cstdint>
#include <string>
#include <vector>

namespace lk::media {

// Decoded output is capped so that a small hostile file cannot exhaust memory.
inline constexpr std::size_t kMaxDecodedBytes = 256u << 20;

struct StoredFormat {
    bool linearPCM = false;
    bool bigEndian = false;
    // Integer samples with a sign, as CAF stores even 8-bit ones; false for
    // unsigned ones (8-bit WAV) and floating point.
    bool signedSamples = false;
    int channels = 0;
    int bitsPerChannel = 0;
    double sampleRate = 0;
};

// A file read through the audio file service: its format and its audio bytes
// exactly as they are stored.
class StoredAudioFile {
public:
    StoredAudioFile();
    ~StoredAudioFile();
    StoredAudioFile(const StoredAudioFile&) = delete;
    StoredAudioFile& operator=(const StoredAudioFile&) = delete;

    // False when the file cannot be opened or its format cannot be read.
    bool open(const std::string& path);
    const StoredFormat& format() const { return format_; }
    // Reads every audio byte from the start; false on a read error.
    bool readBytes(std::vector<uint8_t>& bytes);
    const std::string& error() const;

private:
    struct Impl;
    Impl* impl_;
    StoredFormat format_;
};

enum class ConvertStatus {
    decoded,
    // Cannot be opened, format unreadable, more than two channels, read failure.
    failed,
    // The output format cannot be set up.
    noOutput,
};

struct MonoSound {
    std::vector<int16_t> samples;
    int sampleRate = 0;
    std::string error;
};

// The converting reader: the whole file as mono signed 16-bit samples.
ConvertStatus decodeToMono16(const std::string& path, MonoSound& sound);

} // namespace lk::media
