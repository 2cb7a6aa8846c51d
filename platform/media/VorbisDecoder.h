#pragma once
// Ogg Vorbis music through vorbisfile: exactly the frames the stream declares,
// from its first sample to its last, so a loop joins without a gap or a click.
// Mono and stereo stay as they are; more channels are mixed to mono.
#include <vorbis/vorbisfile.h>

#include "platform/media/TrackDecoder.h"

namespace lk::media {

class VorbisDecoder : public TrackDecoder {
public:
    VorbisDecoder() = default;
    ~VorbisDecoder() override;
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    // False when the file is not an Ogg Vorbis stream.
    bool open(const std::string& path);
    int outputChannels() const override { return channels_ > 2 ? 1 : channels_; }
    int sampleRate() const override { return rate_; }
    std::size_t decode(std::vector<int16_t>& out, std::size_t minFrames) override;
    bool rewind() override;

private:
    OggVorbis_File file_{};
    bool open_ = false;
    int channels_ = 0;
    int rate_ = 0;
    bool ended_ = false;
};

} // namespace lk::media
