#pragma once
// Decodes a media file's audio to interleaved signed 16-bit samples at the
// file's own rate, with one or two channels, a piece at a time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/MediaInput.h"
#include "platform/media/TrackDecoder.h"

struct SwrContext;

namespace lk::media {

class AudioDecoder : public TrackDecoder {
public:
    AudioDecoder();
    ~AudioDecoder() override;
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Opens the file and its decoder; false when either fails (see error()).
    bool open(const std::string& path);
    int fileChannels() const;
    int sampleRate() const override;
    // Chooses what decode() delivers: channels 1 (stereo is averaged) or 2.
    bool setOutputChannels(int channels);
    int outputChannels() const override { return outputChannels_; }

    // Appends decoded frames to out until at least minFrames were added or
    // the stream ends. Returns the number of frames added.
    std::size_t decode(std::vector<int16_t>& out, std::size_t minFrames) override;
    // The stream has been decoded to its end (or given up on).
    bool ended() const { return ended_; }
    // Reading the file failed (not a mere damaged packet).
    bool failed() const { return failed_; }
    // Starts again from the first frame.
    bool rewind() override;
    const std::string& error() const { return input_.error(); }

private:
    bool configure(const AVChannelLayout& layout, int format, int rate);
    std::size_t convert(AVFrame* frame, std::vector<int16_t>& out);

    MediaInput input_;
    SwrContext* resampler_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int outputChannels_ = 0;
    int inFormat_ = -1;
    int inRate_ = 0;
    AVChannelLayout inLayout_{};
    bool draining_ = false;
    bool ended_ = false;
    bool failed_ = false;
};

} // namespace lk::media
