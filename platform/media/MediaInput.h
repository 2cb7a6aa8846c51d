#pragma once
// A local media file opened with FFmpeg: its first audio stream and a decoder
// for it. Shared by the sound-file readers and the music stream.
#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace lk::media {

class MediaInput {
public:
    MediaInput() = default;
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // Opens path as a plain local file (no other protocols, so a game's file
    // name never reaches the network) and finds its audio stream. Only the
    // containers games ship sound in are read: playlists, manifests and
    // concatenation lists would open further files. On failure returns false
    // and error() says why.
    bool open(const std::string& path);
    // Opens a decoder for the audio stream; false when none exists.
    bool openDecoder();

    // The next packet of the audio stream, or false at the end; readFailed()
    // tells an I/O error from the end of the file.
    bool readPacket(AVPacket* packet);
    bool readFailed() const { return readFailed_; }
    // Back to the first packet, for looping.
    bool rewind();

    AVFormatContext* format() const { return format_; }
    AVStream* stream() const { return format_->streams[streamIndex_]; }
    AVCodecContext* decoder() const { return decoder_; }
    const std::string& error() const { return error_; }

private:
    // Opening, finding the streams, each read and each seek must finish by
    // a deadline; a file that keeps the demuxer busy is given up on.
    void startDeadline();
    static int pastDeadline(void* input);

    AVFormatContext* format_ = nullptr;
    int64_t deadline_ = 0;
    AVCodecContext* decoder_ = nullptr;
    int streamIndex_ = -1;
    bool readFailed_ = false;
    std::string error_;
};

// The text of an FFmpeg error code.
std::string errorText(int code);
// Turns FFmpeg's own log lines off, for good: its readers and encoders would
// write notes and statistics on stderr, and the callers report failures in
// their own words.
void quietFFmpeg();

} // namespace lk::media
