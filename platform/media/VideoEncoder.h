#pragma once
// Writes a video file with FFmpeg's libraries: RGBA frames scaled to the video's
// size and, optionally, interleaved stereo 16-bit sound. The container and the
// codecs follow the file's suffix: .mp4 (H.264, else MPEG-4 part 2; AAC) or .webm
// (VP9, else VP8; Opus, else Vorbis).
#include <cstdint>
#include <memory>
#include <string>

namespace lk::media {

class VideoEncoder {
public:
    struct Settings {
        int width = 0, height = 0; // made even: the usual pixel format halves them
        int framesPerSecond = 60;
        bool sound = false;
        int soundRate = 48000; // stereo
        bool fast = false;     // favour encoding speed over size (real-time recording)
    };

    // Whether a video can be recorded as path (with sound or not); false with error set.
    static bool canRecord(const std::string& path, bool sound, std::string* error);
    // Null with error set (one line) when the suffix names no container, no encoder
    // for it is there, or the file cannot be written.
    static std::unique_ptr<VideoEncoder> open(const std::string& path, const Settings& settings,
                                              std::string* error);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // A frame of RGBA pixels, rows bottom-up as OpenGL reads them, at frame index
    // (in 1/framesPerSecond units; a later index than the last).
    bool addFrame(const uint8_t* rgba, int width, int height, int64_t index);
    bool addSound(const int16_t* samples, int frames);
    // Flushes the encoders and writes the end of the file; false when anything failed.
    bool finish();
    std::string videoCodecName() const;

private:
    struct State;
    explicit VideoEncoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace lk::media
