#pragma once
// A music track decoded a piece at a time into interleaved signed 16-bit
// samples at the file's own rate, with one or two channels.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lk::media {

class TrackDecoder {
public:
    virtual ~TrackDecoder() = default;
    virtual int outputChannels() const = 0;
    virtual int sampleRate() const = 0;
    // Appends decoded frames to out until at least minFrames were added or
    // the stream ends. Returns the number of frames added.
    virtual std::size_t decode(std::vector<int16_t>& out, std::size_t minFrames) = 0;
    // Starts again from the first frame.
    virtual bool rewind() = 0;
};

// Ogg Vorbis through vorbisfile, as sounds are read, so both start and end on
// the same sample; everything else through FFmpeg. Null when the file cannot
// be read as audio, with the reason in error.
std::unique_ptr<TrackDecoder> openTrack(const std::string& path, std::string& error);

} // namespace lk::media
