#include "platform/media/LoopbackDevice.h"

#include <AL/alext.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace lk::media {

namespace {

std::atomic<bool> loopbackChosen{false};
std::atomic<ALCdevice*> loopbackDevice{nullptr};
const ALCint loopbackAttributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                     ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,
                                     ALC_SHORT_SOFT,
                                     ALC_FREQUENCY,
                                     loopbackRate,
                                     0};

std::mutex renderMutex;
int64_t framesRendered = 0; // guarded by renderMutex
std::vector<int16_t> renderBuffer;
LoopbackSink currentSink;
// Taken before renderMutex when both are held.
std::mutex followersMutex;
std::map<int, LoopbackFollower> followers; // guarded by followersMutex
int lastFollower = 0;

// With followersMutex held.
void tellFollowers(double seconds) {
    for (const auto& [handle, follower] : followers) follower(seconds);
}

} // namespace

int addLoopbackFollower(LoopbackFollower follower) {
    std::lock_guard lock(followersMutex);
    followers.emplace(++lastFollower, std::move(follower));
    return lastFollower;
}

void removeLoopbackFollower(int handle) {
    std::lock_guard lock(followersMutex);
    followers.erase(handle);
}

void useLoopbackDevice() { loopbackChosen.store(true); }

bool loopbackDeviceChosen() { return loopbackChosen.load(); }

ALCdevice* openOutputDevice() {
    if (!loopbackChosen.load()) return alcOpenDevice(nullptr);
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") || !open) return nullptr;
    ALCdevice* device = open(nullptr);
    loopbackDevice.store(device);
    return device;
}

const ALCint* contextAttributes(ALCdevice* device) {
    return device != nullptr && device == loopbackDevice.load() ? loopbackAttributes : nullptr;
}

void renderLoopbackUntil(ALCdevice* device, double seconds, const LoopbackSink& sink) {
    std::lock_guard following(followersMutex);
    LPALCRENDERSAMPLESSOFT render = nullptr;
    if (device != nullptr && device == loopbackDevice.load())
        render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device, "alcRenderSamplesSOFT"));
    if (!render) {
        tellFollowers(seconds);
        return;
    }
    std::lock_guard lock(renderMutex);
    int64_t target = std::llround(seconds * loopbackRate);
    // Small slices keep the buffer small after a long gap, and are shorter than
    // what a follower keeps queued.
    constexpr int64_t sliceFrames = loopbackRate / 10;
    while (framesRendered < target) {
        tellFollowers(static_cast<double>(framesRendered) / loopbackRate);
        int frames = static_cast<int>(std::min(sliceFrames, target - framesRendered));
        renderBuffer.resize(static_cast<std::size_t>(frames) * loopbackChannels);
        render(device, renderBuffer.data(), frames);
        if (sink) sink(renderBuffer.data(), frames);
        framesRendered += frames;
    }
    tellFollowers(static_cast<double>(framesRendered) / loopbackRate);
}

void setLoopbackSink(LoopbackSink sink) {
    std::lock_guard lock(renderMutex);
    currentSink = std::move(sink);
}

void renderLoopbackUntil(ALCdevice* device, double seconds) {
    LoopbackSink sink;
    {
        std::lock_guard lock(renderMutex);
        sink = currentSink;
    }
    renderLoopbackUntil(device, seconds, sink);
}

} // namespace lk::media
