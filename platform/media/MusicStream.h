#pragma once
// One music track streamed from its file: decoded on a thread of its own into
// an OpenAL streaming source, in a context of its own on the given device, so
// that it outlives every engine context and mixes into the same output. Only a
// few short buffers of decoded audio exist at any time. On the loopback device
// of virtual time the thread keeps pace with the mix instead of the wall clock:
// it refills the source, and tells the end of a track, when the mix asks it to.
#include <AL/alc.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace lk::media {

class TrackDecoder;

class MusicStream {
public:
    // device may be null: the stream then keeps its state but plays nothing.
    explicit MusicStream(ALCdevice* device);
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    // Replaces the track by the file at path, read as it plays. False (and no
    // track) when the file cannot be opened as audio; error() says why.
    bool load(const std::string& path, bool looping);
    void unload();
    bool hasTrack() const { return hasTrack_; }
    const std::string& error() const { return error_; }

    // From the current position (the start after load and stop).
    void play();
    void pause();
    void resume();
    // Stops and goes back to the start.
    void stop();
    void setVolume(float volume);
    // Playing and not yet at the end of a track that does not loop.
    bool isPlaying() const;
    // Waits (up to timeoutMs) until the stream thread has carried out every
    // request made so far; for tests and orderly hand-overs.
    bool waitUntilIdle(int timeoutMs);

private:
    enum class Op { load, unload, play, pause, resume, stop, volume };
    struct Command {
        Op op = Op::stop;
        std::shared_ptr<TrackDecoder> decoder;
        bool looping = false;
        float volume = 1.0f;
        unsigned generation = 0;
    };
    enum class State { stopped, playing, paused };

    void post(Op op, float volume = 1.0f);
    void run();
    // The mix has reached seconds: carries out what was asked before and refills
    // the source, and returns when that is done.
    void keepPace(double seconds);
    // On the stream thread, with lock_ held: the time the stream plays by.
    double now() const;

    ALCdevice* device_;
    // Whether the stream keeps pace with the loopback device's mix.
    bool followsMix_ = false;
    int follower_ = 0;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Command> commands_;
    bool busy_ = false;
    bool quit_ = false;
    // What callers asked for; the thread reports the end of a track.
    State state_ = State::stopped;
    bool finished_ = false;
    // Counts play, stop and load requests, so that the end of a track is not
    // taken for the end of the one requested after it.
    unsigned generation_ = 0;
    bool hasTrack_ = false;
    std::string error_;
    // The mix's time, and how many times the mix has asked to be kept up with
    // and the thread has done so.
    double mixSeconds_ = 0;
    uint64_t paceAsked_ = 0;
    uint64_t paceKept_ = 0;
    std::thread thread_;
};

} // namespace lk::media
