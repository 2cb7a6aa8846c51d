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

using SetThreadContext = ALCboolean(ALC_APIENTRY*)(ALCcontext*);
using Clock = std::chrono::steady_clock;

// The OpenAL side of the stream, used on the stream thread only.
class Player {
public:
    explicit Player(ALCdevice* device) {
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
            setThreadContext_(nullptr);
            alcDestroyContext(context_);
        }
    }

    void setTrack(std::shared_ptr<TrackDecoder> decoder, bool looping) {
        halt();
        decoder_ = std::move(decoder);
        looping_ = looping;
    }

    void play() {
        halt();
        if (!decoder_) return;
        exhausted_ = false;
        active_ = true;
        due_ = Clock::now();
        // Feeding an idle source with queued buffers starts it.
        feed();
    }

    void pause() {
        if (!active_ || paused_) return;
        paused_ = true;
        pausedLeft_ = due_ - Clock::now();
        if (ok_) alSourcePause(source_);
    }

    void resume() {
        if (!active_ || !paused_) return;
        paused_ = false;
        due_ = Clock::now() + pausedLeft_;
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
    void feed() {
        if (!active_ || paused_) return;
        if (!ok_) {
            feedNothing();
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
    void feedNothing() {
        Clock::time_point now = Clock::now();
        // After a stall (a suspended machine) the track goes on from now
        // instead of catching up in one burst.
        if (now - due_ > std::chrono::seconds(1)) due_ = now;
        while (!exhausted_ && now >= due_) {
            if (!decodeChunk()) break;
            double frames = static_cast<double>(samples_.size()) / decoder_->outputChannels();
            due_ += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(frames / std::max(1, decoder_->sampleRate())));
        }
        if (!exhausted_) return;
        active_ = false;
        ended_ = true;
    }

    // Decodes the next chunk into samples_; false at the end of the track.
    bool decodeChunk() {
        samples_.clear();
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (decoder_->decode(samples_, kChunkFrames) > 0) return true;
            // An empty track must not loop for ever.
            if (!looping_ || attempt > 0 || !decoder_->rewind()) break;
        }
        exhausted_ = true;
        return false;
    }

    void halt() {
        active_ = false;
        ended_ = false;
        paused_ = false;
        if (!ok_) return;
        alSourceStop(source_);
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
    bool looping_ = false;
    bool active_ = false;
    bool paused_ = false;
    bool exhausted_ = false;
    bool ended_ = false;
    // When the next chunk is due, without an output.
    Clock::time_point due_{};
    Clock::duration pausedLeft_{};
};

} // namespace

MusicStream::MusicStream(ALCdevice* device) : device_(device) {
    thread_ = std::thread([this] { run(); });
}

MusicStream::~MusicStream() {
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
    return idle_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                          [this] { return commands_.empty() && !busy_; });
}

void MusicStream::run() {
    Player player(device_);
    unsigned played = 0;
    std::unique_lock<std::mutex> hold(lock_);
    while (!quit_) {
        while (!commands_.empty()) {
            Command command = std::move(commands_.front());
            commands_.pop_front();
            busy_ = true;
            hold.unlock();
            switch (command.op) {
            case Op::load:
                player.setTrack(std::move(command.decoder), command.looping);
                break;
            case Op::unload:
                player.setTrack(nullptr, false);
                break;
            case Op::play:
                player.play();
                played = command.generation;
                break;
            case Op::pause:
                player.pause();
                break;
            case Op::resume:
                player.resume();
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
        hold.unlock();
        player.feed();
        hold.lock();
        if (player.takeEnded() && played == generation_) finished_ = true;
        if (commands_.empty() && !quit_) wake_.wait_for(hold, kFeedInterval);
    }
}

} // namespace lk::media
