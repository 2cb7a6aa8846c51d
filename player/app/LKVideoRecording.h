#pragma once
// The frames the game shows, and in virtual time its sound, written to a video
// file. Frames are read back on the drawing thread and encoded on a worker of
// their own. In virtual time every tick gives one frame and nothing is dropped;
// in real time frames are read through pixel buffer objects (a frame's pixels
// are taken one frame later, so reading never waits for drawing) and a frame that
// finds the queue full is dropped and counted.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lk::media {
class VideoEncoder;
}

class LKVideoRecording {
public:
    // everyTick: virtual time (one frame a tick, with sound). Null with error set when
    // no encoder serves path.
    static std::unique_ptr<LKVideoRecording> create(const std::string& path, bool everyTick,
                                                    std::string* error);
    ~LKVideoRecording();

    // On the drawing thread, its context current, before the swap: the drawn
    // rectangle in window pixels (x, y its lower-left) and the game's size.
    void frameShown(int x, int y, int width, int height, int gameWidth, int gameHeight, long tick,
                    double framesPerSecond);
    // Interleaved stereo 16-bit samples at 48 kHz.
    void addSound(const int16_t* samples, int frames);
    // No frame or sound is taken from now on.
    void stopTaking();
    // Encodes what is queued and closes the file; false with error set when it failed.
    bool finish(std::string* error);
    long framesDropped() const;
    long framesWritten() const;

private:
    struct Item {
        std::vector<uint8_t> pixels; // empty: sound
        std::vector<int16_t> samples;
        int width = 0, height = 0, gameWidth = 0, gameHeight = 0;
        int64_t index = 0;
        int framesPerSecond = 60;
    };
    LKVideoRecording(std::string path, bool everyTick);
    // False when the queue is full and the frame was dropped (real time only).
    bool push(Item item);
    void work();
    void readPixelBuffer(int x, int y, int width, int height, Item pending);

    std::string path_;
    bool everyTick_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    bool taking_ = true;
    bool closing_ = false;
    long dropped_ = 0;
    long written_ = 0;
    std::string error_;
    std::unique_ptr<lk::media::VideoEncoder> encoder_; // the worker's
    std::thread worker_;

    // The drawing thread's: the frame index last taken, and the pixel buffers.
    int64_t lastIndex_ = -1;
    long lastTick_ = 0;
    double startSeconds_ = -1;
    unsigned pixelBuffers_[2] = {0, 0};
    int bufferWidth_ = 0, bufferHeight_ = 0;
    int nextBuffer_ = 0;
    bool hasPending_ = false;
    Item pending_;
};
