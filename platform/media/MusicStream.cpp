#include "platform/media/MusicStream.h"

#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/media/AudioDecoder.h"
#include "platform/media/LoopbackDevice.h"
#include "platform/media/TrackDecoder.h"

namespace lk::media {

namespace {

// Four buffers of 8192 frames: about 0.75 s of audio at 44.1 kHz in flight.
constexpr int kBufferCount = 4;
constexpr std::size_t kChunkFrames = 8192;
constexpr auto kFeedInterval = std::chrono::milliseconds(15);
// Without an output, a gap longer than this on the wall clock (a suspended machine)
// is not caught up.
constexpr double kLongestCatchUp = 1.0;

using SetThreadContext = ALCboolean(ALC_APIENTRY*)(ALCcontext*);

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The OpenAL side of the stream, used on the stream thread only. Times are the
// stream's clock in seconds: the wall clock, or the time the mix has reached.
class Player {
public:
    Player(ALCdevice* device, bool followsMix) : followsMix_(followsMix) {
        if (!device || !alcIsExtensionPresent(device, "ALC_EXT_thread_local_context")) return;
        setThreadContext_ =
            reinterpret_cast<SetThreadContext>(alcGetProcAddress(device, "alcSetThreadContext"));
        context_ = alcCreateContext(device, contextAttributes(device));
        if (!context_ || !setThreadContext_ || !setThreadContext_(context_)) return;
        alGenSources(1, &source_);
        alGenBuffers(kBufferCount, buffers_);
        free_.assign(buffers_, buffers_ + kBufferCount);
        alSourcef(source_, AL_ROLLOFF_FACTOR, 0.0f);
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
        ok_ = alGetError() == AL_NO_ERROR;
    }

    ~Player() {
        if (context_ && setThreadContext_) {
            if (ok_) {
                alSourceStop(source_);
                alDeleteSources(1, &source_);
                alDeleteBuffers(kBufferCount, buffers_);
            }
            // The source and buffers are deleted while their context is still current; the context
            // is then released from the thread, as a current one must not be destroyed.
            setThreadContext_(nullptr);
            alcDestroyContext(context_);
        }
    }

    void setTrack(std::shared_ptr<TrackDecoder> decoder, bool looping) {
        halt();
        decoder_ = std::move(decoder);
        looping_ = looping;
    }

    void play(double now) {
        halt();
        if (!decoder_) return;
        exhausted_ = false;
        active_ = true;
        due_ = now;
        // Feeding an idle source with queued buffers starts it.
        feed(now);
    }

    void pause(double now) {
        if (!active_ || paused_) return;
        paused_ = true;
        pausedLeft_ = due_ - now;
        if (ok_) alSourcePause(source_);
    }

    void resume(double now) {
        if (!active_ || !paused_) return;
        paused_ = false;
        due_ = now + pausedLeft_;
        if (ok_) alSourcePlay(source_);
    }

    void stop() {
        halt();
        if (decoder_) decoder_->rewind();
    }

    void setVolume(float volume) {
        if (ok_) alSourcef(source_, AL_GAIN, volume);
    }

    // True once after a track that does not loop has played to its end.
    bool takeEnded() {
        bool ended = ended_;
        ended_ = false;
        return ended;
    }

    // Keeps the source fed.
    void feed(double now) {
        if (!active_ || paused_) return;
        if (!ok_) {
            feedNothing(now);
            return;
        }
        ALint processed = 0;
        alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
        for (; processed > 0; --processed) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(source_, 1, &buffer);
            free_.push_back(buffer);
        }
        while (!free_.empty() && !exhausted_) {
            if (!decodeChunk()) break;
            ALuint buffer = free_.back();
            free_.pop_back();
            alBufferData(buffer, decoder_->outputChannels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16,
                         samples_.data(), static_cast<ALsizei>(samples_.size() * sizeof(int16_t)),
                         decoder_->sampleRate());
            alSourceQueueBuffers(source_, 1, &buffer);
        }
        ALint state = AL_STOPPED, queued = 0;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
        if (state == AL_PLAYING) return;
        if (queued > 0) {
            // The decoder fell behind and the source ran dry: go on.
            alSourcePlay(source_);
            return;
        }
        active_ = false;
        ended_ = true;
    }

private:
    // Without an output the track is read at its own pace: it ends when it
    // would have ended, a looping one goes on, and commands are served between.
    void feedNothing(double now) {
        // After a stall (a suspended machine) the track goes on from now
        // instead of catching up in one burst; the mix's time has no stalls.
        if (!followsMix_ && now - due_ > kLongestCatchUp) due_ = now;
        while (!exhausted_ && now >= due_) {
            if (!decodeChunk()) break;
            double frames = static_cast<double>(samples_.size()) / decoder_->outputChannels();
            due_ += frames / std::max(1, decoder_->sampleRate());
        }
        if (!exhausted_) return;
        active_ = false;
        ended_ = true;
    }

    // Decodes the next chunk into samples_; false at the end of the track. A
    // looping track fills the chunk across its end, so that however short the
    // track, the buffers queued hold as much as they can.
    bool decodeChunk() {
        samples_.clear();
        std::size_t frames = 0;
        for (bool rewound = false; frames < kChunkFrames; rewound = true) {
            std::size_t added = decoder_->decode(samples_, kChunkFrames - frames);
            frames += added;
            // An empty track must not loop for ever.
            if (frames >= kChunkFrames || !looping_ || (rewound && added == 0) || !decoder_->rewind()) break;
        }
        if (frames > 0) return true;
        exhausted_ = true;
        return false;
    }

    void halt() {
        active_ = false;
        ended_ = false;
        paused_ = false;
        if (!ok_) return;
        alSourceStop(source_);
        // Detaching the buffer from a stopped source empties its whole queue, which makes all the
        // buffers free again. On a playing source the call would fail, so the stop comes first.
        alSourcei(source_, AL_BUFFER, 0);
        free_.assign(buffers_, buffers_ + kBufferCount);
    }

    SetThreadContext setThreadContext_ = nullptr;
    ALCcontext* context_ = nullptr;
    ALuint source_ = 0;
    ALuint buffers_[kBufferCount] = {};
    std::vector<ALuint> free_;
    std::vector<int16_t> samples_;
    std::shared_ptr<TrackDecoder> decoder_;
    bool ok_ = false;
    bool followsMix_ = false;
    bool looping_ = false;
    bool active_ = false;
    bool paused_ = false;
    bool exhausted_ = false;
    bool ended_ = false;
    // When the next chunk is due, without an output.
    double due_ = 0;
    double pausedLeft_ = 0;
};

} // namespace

MusicStream::MusicStream(ALCdevice* device) : device_(device), followsMix_(loopbackDeviceChosen()) {
    thread_ = std::thread([this] { run(); });
    if (followsMix_) follower_ = addLoopbackFollower([this](double seconds) { keepPace(seconds); });
}

MusicStream::~MusicStream() {
    // First, so that the mix no longer waits for the thread.
    if (followsMix_) removeLoopbackFollower(follower_);
    {
        std::lock_guard<std::mutex> hold(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void MusicStream::post(Op op, float volume) {
    Command command;
    command.op = op;
    command.volume = volume;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Counted here and not when the thread gets to the command. Example: load makes it 1 and
        // play 2, and the thread notes played = 2; if the caller plays again just as the track
        // ends, the count is already 3, so the old end is ignored.
        if (op == Op::play || op == Op::stop || op == Op::unload) ++generation_;
        command.generation = generation_;
        commands_.push_back(std::move(command));
    }
    wake_.notify_all();
}

bool MusicStream::load(const std::string& path, bool looping) {
    std::shared_ptr<TrackDecoder> decoder = openTrack(path, error_);
    if (!decoder) {
        unload();
        return false;
    }
    std::lock_guard<std::mutex> hold(lock_);
    state_ = State::stopped;
    finished_ = false;
    hasTrack_ = true;
    Command command;
    command.op = Op::load;
    command.decoder = std::move(decoder);
    command.looping = looping;
    command.generation = ++generation_;
    commands_.push_back(std::move(command));
    wake_.notify_all();
    return true;
}

void MusicStream::unload() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        state_ = State::stopped;
        hasTrack_ = false;
    }
    post(Op::unload);
}

void MusicStream::play() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!hasTrack_) return;
        state_ = State::playing;
        finished_ = false;
    }
    post(Op::play);
}

void MusicStream::pause() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (state_ != State::playing) return;
        state_ = State::paused;
    }
    post(Op::pause);
}

void MusicStream::resume() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (state_ != State::paused) return;
        state_ = State::playing;
    }
    post(Op::resume);
}

void MusicStream::stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        state_ = State::stopped;
        finished_ = false;
    }
    post(Op::stop);
}

void MusicStream::setVolume(float volume) { post(Op::volume, volume); }

bool MusicStream::isPlaying() const {
    std::lock_guard<std::mutex> hold(lock_);
    return hasTrack_ && state_ == State::playing && !finished_;
}

bool MusicStream::waitUntilIdle(int timeoutMs) {
    std::unique_lock<std::mutex> hold(lock_);
    // busy_ covers the command that has left the queue but is still being carried out.
    return idle_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                          [this] { return commands_.empty() && !busy_; });
}

void MusicStream::keepPace(double seconds) {
    std::unique_lock<std::mutex> hold(lock_);
    mixSeconds_ = seconds;
    uint64_t asked = ++paceAsked_;
    wake_.notify_all();
    idle_.wait(hold, [&] { return paceKept_ >= asked || quit_; });
}

double MusicStream::now() const { return followsMix_ ? mixSeconds_ : wallSeconds(); }

void MusicStream::run() {
    Player player(device_, followsMix_);
    unsigned played = 0;
    std::unique_lock<std::mutex> hold(lock_);
    while (!quit_) {
        while (!commands_.empty()) {
            Command command = std::move(commands_.front());
            commands_.pop_front();
            busy_ = true;
            double at = now();
            hold.unlock();
            switch (command.op) {
            case Op::load:
                player.setTrack(std::move(command.decoder), command.looping);
                break;
            case Op::unload:
                player.setTrack(nullptr, false);
                break;
            case Op::play:
                player.play(at);
                played = command.generation;
                break;
            case Op::pause:
                player.pause(at);
                break;
            case Op::resume:
                player.resume(at);
                break;
            case Op::stop:
                player.stop();
                break;
            case Op::volume:
                player.setVolume(command.volume);
                break;
            }
            hold.lock();
            busy_ = false;
        }
        idle_.notify_all();
        uint64_t asked = paceAsked_;
        double at = now();
        hold.unlock();
        player.feed(at);
        hold.lock();
        if (player.takeEnded() && played == generation_) finished_ = true;
        if (paceKept_ != asked) {
            paceKept_ = asked;
            idle_.notify_all();
        }
        if (!commands_.empty() || quit_) continue;
        if (followsMix_) {
            wake_.wait(hold, [&] { return !commands_.empty() || quit_ || paceAsked_ != paceKept_; });
        } else {
            wake_.wait_for(hold, kFeedInterval);
        }
    }
    // A pace asked for while quitting is not waited for.
    idle_.notify_all();
}

} // namespace lk::media
