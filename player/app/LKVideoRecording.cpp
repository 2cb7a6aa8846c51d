#include "player/app/LKVideoRecording.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/media/LoopbackDevice.h"
#include "platform/media/VideoEncoder.h"

namespace {

// Frames waiting for the encoder; a few, so that a slow encoder costs memory only briefly.
constexpr std::size_t queueFrames = 6;

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

std::unique_ptr<LKVideoRecording> LKVideoRecording::create(const std::string& path, bool everyTick,
                                                           std::string* error) {
    if (!lk::media::VideoEncoder::canRecord(path, everyTick, error)) return nullptr;
    return std::unique_ptr<LKVideoRecording>(new LKVideoRecording(path, everyTick));
}

LKVideoRecording::LKVideoRecording(std::string path, bool everyTick)
    : path_(std::move(path)), everyTick_(everyTick), worker_([this] { work(); }) {}

LKVideoRecording::~LKVideoRecording() {
    std::string ignored;
    finish(&ignored);
}

void LKVideoRecording::frameShown(int x, int y, int width, int height, int gameWidth, int gameHeight,
                                  long tick, double framesPerSecond) {
    if (width <= 0 || height <= 0) return;
    {
        std::lock_guard lock(mutex_);
        if (!taking_) return;
    }
    Item item;
    item.width = width, item.height = height, item.gameWidth = gameWidth, item.gameHeight = gameHeight;
    item.framesPerSecond = std::max(1, static_cast<int>(std::lround(framesPerSecond)));
    if (everyTick_) {
        // One frame a tick: the first one shown while it runs.
        if (tick <= lastTick_) return;
        lastTick_ = tick;
        item.index = tick - 1;
        item.pixels.resize(static_cast<std::size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, item.pixels.data());
        push(std::move(item));
        return;
    }
    double now = wallSeconds();
    if (startSeconds_ < 0) startSeconds_ = now;
    item.index = std::llround((now - startSeconds_) * item.framesPerSecond);
    // Frames faster than the rate are not kept.
    if (item.index <= lastIndex_) return;
    lastIndex_ = item.index;
    readPixelBuffer(x, y, width, height, std::move(item));
}

void LKVideoRecording::readPixelBuffer(int x, int y, int width, int height, Item item) {
    if (width != bufferWidth_ || height != bufferHeight_) {
        if (pixelBuffers_[0]) glDeleteBuffers(2, pixelBuffers_);
        glGenBuffers(2, pixelBuffers_);
        for (unsigned buffer : pixelBuffers_) {
            glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
            glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(width) * height * 4, nullptr,
                         GL_STREAM_READ);
        }
        bufferWidth_ = width, bufferHeight_ = height;
        hasPending_ = false;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffers_[nextBuffer_]);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The previous frame's read has had a whole frame to finish.
    if (hasPending_) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffers_[1 - nextBuffer_]);
        if (const void* mapped = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY)) {
            pending_.pixels.resize(static_cast<std::size_t>(width) * height * 4);
            std::memcpy(pending_.pixels.data(), mapped, pending_.pixels.size());
            glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            push(std::move(pending_));
        }
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    pending_ = std::move(item);
    hasPending_ = true;
    nextBuffer_ = 1 - nextBuffer_;
}

void LKVideoRecording::addSound(const int16_t* samples, int frames) {
    if (!everyTick_ || frames <= 0) return;
    Item item;
    item.samples.assign(samples, samples + static_cast<std::size_t>(frames) * lk::media::loopbackChannels);
    push(std::move(item));
}

bool LKVideoRecording::push(Item item) {
    std::unique_lock lock(mutex_);
    if (!taking_) return false;
    if (!item.pixels.empty()) {
        auto frames = [&] {
            std::size_t count = 0;
            for (const Item& queued : queue_) count += !queued.pixels.empty();
            return count;
        };
        if (everyTick_) {
            changed_.wait(lock, [&] { return frames() < queueFrames || !taking_; });
            if (!taking_) return false;
        } else if (frames() >= queueFrames) {
            ++dropped_;
            return false;
        }
    }
    queue_.push_back(std::move(item));
    changed_.notify_all();
    return true;
}

void LKVideoRecording::work() {
    while (true) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
            if (queue_.empty()) return;
            item = std::move(queue_.front());
            queue_.pop_front();
            changed_.notify_all();
        }
        if (item.pixels.empty()) {
            if (encoder_) encoder_->addSound(item.samples.data(), static_cast<int>(item.samples.size() / 2));
            continue;
        }
        if (!encoder_) {
            lk::media::VideoEncoder::Settings settings;
            settings.width = item.gameWidth, settings.height = item.gameHeight;
            settings.framesPerSecond = item.framesPerSecond;
            settings.sound = everyTick_;
            settings.soundRate = lk::media::loopbackRate;
            settings.fast = !everyTick_;
            std::string error;
            encoder_ = lk::media::VideoEncoder::open(path_, settings, &error);
            if (!encoder_) {
                std::lock_guard lock(mutex_);
                error_ = error;
                taking_ = false;
                queue_.clear();
                changed_.notify_all();
                return;
            }
        }
        if (encoder_->addFrame(item.pixels.data(), item.width, item.height, item.index)) {
            std::lock_guard lock(mutex_);
            ++written_;
        }
    }
}

void LKVideoRecording::stopTaking() {
    std::lock_guard lock(mutex_);
    taking_ = false;
    changed_.notify_all();
}

bool LKVideoRecording::finish(std::string* error) {
    {
        std::lock_guard lock(mutex_);
        if (closing_) {
            *error = error_;
            return error_.empty();
        }
        taking_ = false;
        closing_ = true;
        changed_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
    bool ok = true;
    if (encoder_) {
        ok = encoder_->finish();
        encoder_.reset();
        if (!ok) error_ = "cannot record a video as " + path_ + ": encoding failed";
    } else if (error_.empty()) {
        error_ = "no frame was shown to record as " + path_;
    }
    *error = error_;
    return error_.empty();
}

long LKVideoRecording::framesDropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

long LKVideoRecording::framesWritten() const {
    std::lock_guard lock(mutex_);
    return written_;
}
