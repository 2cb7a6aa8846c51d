#include "engine/audio/LKAudioContext.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <vector>

#include "engine/audio/LKAudioOutput.h"
#include "platform/media/LoopbackDevice.h"
#include "platform/threading/Log.h"

struct LKParkedBuffers {
    std::list<std::vector<uint32_t>> sounds;
};

namespace {

// The music stream opens the device from its own thread, and quitting closes it
// from the main thread while others may still read these.
std::atomic<ALCdevice*> sharedAlDevice{nullptr};
std::mutex deviceLock;
std::atomic<LKAudioContext*> currentContext{nullptr};
int openContexts = 0;

// The device stays open for the process; at exit it is closed when every
// context is gone, so the library does not complain about a leaked device.
void closeSharedDeviceAtExit() {
    if (sharedAlDevice != nullptr && openContexts == 0) alcCloseDevice(sharedAlDevice);
}

void report(int error, const char* label) { std::printf("OpenAL error %d in call to %s\n", error, label); }

// Context calls also report the device's own error, which alGetError cannot see.
void checkDevice(const char* label) {
    ALCdevice* device = sharedAlDevice;
    if (!device) return;
    ALCenum error = alcGetError(device);
    if (error != ALC_NO_ERROR) report(error, label);
}

void checkContextCall(const char* label) {
    LKAudioCheckError(label);
    checkDevice(label);
}

} // namespace

bool LKAudioCheckError(const char* label) {
    // Without a current context there is no AL error state to read.
    if (alcGetCurrentContext() == nullptr) return false;
    // Reading the error also clears it, so a check has to follow the calls its label names;
    // otherwise a later check reports the error under another label.
    ALenum error = alGetError();
    if (error == AL_NO_ERROR) return false;
    report(error, label);
    return true;
}

ALCdevice* LKAudioSharedDevice(const char* label) {
    std::lock_guard<std::mutex> hold(deviceLock);
    // Opened once: a device that does not open is not asked for again.
    static bool opened = false;
    if (!opened) {
        opened = true;
        LKAudioPrepareOutput();
        sharedAlDevice = lk::media::openOutputDevice();
        if (sharedAlDevice != nullptr) std::atexit(closeSharedDeviceAtExit);
        // The backend chosen (by ALSOFT_DRIVERS, or the first one that loads)
        // may still have no device: sound is then off, and music idles.
        if (sharedAlDevice == nullptr) lk::logLine("The audio output does not open: sound is off");
        LKAudioCheckError(label);
    }
    return sharedAlDevice;
}

void LKAudioCloseSharedDevice() {
    std::lock_guard<std::mutex> hold(deviceLock);
    ALCdevice* device = sharedAlDevice.exchange(nullptr);
    if (device == nullptr) return;
    currentContext = nullptr;
    alcMakeContextCurrent(nullptr);
    // The library releases the contexts left on the device as it closes it.
    alcCloseDevice(device);
}

LKAudioContext* LKAudioContextOpen() {
    LKAudioPrepareOutput();
    auto* context = static_cast<LKAudioContext*>(std::calloc(1, sizeof(LKAudioContext)));
    LKAudioCheckError("LKAudioContextOpen");
    LKAudioSharedDevice("LKAudioContextOpen: alcOpenDevice");
    ALCdevice* device = sharedAlDevice;
    context->context = device ? alcCreateContext(device, lk::media::contextAttributes(device)) : nullptr;
    checkContextCall("LKAudioContextOpen: alcCreateContext");
    alcMakeContextCurrent(context->context);
    checkContextCall("LKAudioContextOpen: alcMakeContextCurrent");
    context->sourceCount = 0;
    context->parked = new LKParkedBuffers;
    currentContext = context;
    ++openContexts;
    return context;
}

void LKAudioContextMakeCurrent(LKAudioContext* context) {
    // OpenAL keeps errors per context, so one still pending is read here, before the switch puts
    // it out of reach.
    LKAudioCheckError("LKAudioContextMakeCurrent");
    alcMakeContextCurrent(context->context);
    currentContext = context;
    checkContextCall("LKAudioContextMakeCurrent: alcMakeContextCurrent");
}

LKAudioContext* LKAudioContextCurrent() { return currentContext; }

// Detaches the context before suspending it but leaves currentContext alone, so
// LKAudioContextCurrent still returns the suspended one. With nothing current, the last check can
// report only a device error.
void LKAudioContextSuspend(LKAudioContext* context) {
    LKAudioCheckError("LKAudioContextSuspend");
    alcMakeContextCurrent(nullptr);
    checkContextCall("LKAudioContextSuspend: alcMakeContextCurrent");
    if (context->context) alcSuspendContext(context->context);
    checkContextCall("LKAudioContextSuspend: alcSuspendContext");
}

void LKAudioContextResume(LKAudioContext* context) {
    LKAudioCheckError("LKAudioContextResume");
    alcMakeContextCurrent(context->context);
    checkContextCall("LKAudioContextResume: alcMakeContextCurrent");
    if (context->context) alcProcessContext(context->context);
    checkContextCall("LKAudioContextResume: alcProcessContext");
}

LKAudioSource* LKAudioContextAllocateNewSource(LKAudioContext* context) {
    if (context->sourceCount >= LKAudioContextMaxSources) return nullptr;
    ALuint source = 0;
    bool current = alcGetCurrentContext() != nullptr;
    if (current) alGenSources(1, &source);
    bool failed = LKAudioCheckError("LKAudioContextAllocateNewSource: alGenSources");
    // An entry is only handed out with a real source name.
    if (!current || failed || !alIsSource(source)) return nullptr;
    LKAudioSource* entry = &context->sources[context->sourceCount++];
    entry->reserved = 0;
    entry->source = source;
    entry->queuedBuffer = 0;
    return entry;
}

LKAudioSource* LKAudioContextUnqueueFinished(LKAudioContext* context, const char* label) {
    LKAudioSource* candidate = nullptr;
    for (uint32_t i = 0; i < context->sourceCount; ++i) {
        LKAudioSource* entry = &context->sources[i];
        if (entry->reserved || LKAudioSourceState(entry) == AL_PLAYING) continue;
        ALint processed = 0;
        alGetSourcei(entry->source, AL_BUFFERS_PROCESSED, &processed);
        if (processed > 0) {
            ALuint buffers[64];
            while (processed > 0) {
                ALsizei n = processed > 64 ? 64 : processed;
                alSourceUnqueueBuffers(entry->source, n, buffers);
                processed -= n;
            }
            LKAudioCheckError(label);
            ALint queued = 0;
            alGetSourcei(entry->source, AL_BUFFERS_QUEUED, &queued);
            if (queued == 0) entry->queuedBuffer = 0;
        }
        candidate = entry;
    }
    return candidate;
}

namespace {

// A source lets go of its queue only once stopped.
void emptySource(LKAudioSource* entry) {
    alSourceStop(entry->source);
    alSourcei(entry->source, AL_BUFFER, 0);
    entry->queuedBuffer = 0;
}

bool holds(const LKAudioSource& entry, const std::vector<uint32_t>& buffers) {
    return entry.queuedBuffer != 0 &&
           std::find(buffers.begin(), buffers.end(), entry.queuedBuffer) != buffers.end();
}

// Empties the sources that hold buffers but do not play them; true when none
// plays them any more and they can go.
bool letGo(LKAudioContext* context, const std::vector<uint32_t>& buffers) {
    bool playing = false;
    for (uint32_t i = 0; i < context->sourceCount; ++i) {
        LKAudioSource* entry = &context->sources[i];
        if (!holds(*entry, buffers)) continue;
        if (LKAudioSourceState(entry) == AL_PLAYING) {
            playing = true;
        } else {
            emptySource(entry);
        }
    }
    return !playing;
}

void deleteBuffers(const std::vector<uint32_t>& buffers, const char* label) {
    alDeleteBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
    LKAudioCheckError(label);
}

// Deletes the parked buffers that no source plays any more.
void reapParked(LKAudioContext* context, const char* label) {
    auto& sounds = context->parked->sounds;
    for (auto it = sounds.begin(); it != sounds.end();) {
        if (letGo(context, *it)) {
            deleteBuffers(*it, label);
            it = sounds.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

void LKAudioSourceQueue(LKAudioSource* entry, const uint32_t* buffers, int32_t count, const char* label) {
    ALint queued = 0;
    alGetSourcei(entry->source, AL_BUFFERS_QUEUED, &queued);
    if (queued > 0) emptySource(entry);
    alSourceQueueBuffers(entry->source, count, buffers);
    entry->queuedBuffer = LKAudioCheckError(label) || count <= 0 ? 0 : buffers[0];
}

void LKAudioContextDeleteBuffers(LKAudioContext* context, const uint32_t* buffers, int32_t count,
                                 const char* label) {
    std::vector<uint32_t> names(buffers, buffers + std::max(count, 0));
    reapParked(context, label);
    if (letGo(context, names)) {
        deleteBuffers(names, label);
    } else {
        context->parked->sounds.push_back(std::move(names));
    }
}

LKAudioSource* LKAudioContextReserveSource(LKAudioContext* context) {
    reapParked(context, "LKAudioContextReserveSource: alDeleteBuffers");
    LKAudioSource* candidate =
        LKAudioContextUnqueueFinished(context, "LKAudioContextReserveSource: alSourceUnqueueBuffers");
    if (candidate == nullptr) {
        candidate = LKAudioContextAllocateNewSource(context);
        if (candidate == nullptr) return nullptr;
    }
    ALuint s = candidate->source;
    alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(s, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alSource3f(s, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
    alSourcef(s, AL_ROLLOFF_FACTOR, 1.0f);
    alSourcef(s, AL_REFERENCE_DISTANCE, 50.0f);
    candidate->reserved = 1;
    return candidate;
}

// Does not stop the source: while it still plays, LKAudioContextUnqueueFinished passes over it,
// and it can be reserved again once it has ended.
void LKAudioSourceRelease(LKAudioSource* entry) { entry->reserved = 0; }

ALint LKAudioSourceState(LKAudioSource* entry) {
    ALint state = AL_INITIAL;
    alGetSourcei(entry->source, AL_SOURCE_STATE, &state);
    return state;
}

void LKAudioContextClose(LKAudioContext* context) {
    LKAudioContext* previous = currentContext;
    LKAudioCheckError("LKAudioContextClose");
    LKAudioContextMakeCurrent(context);
    checkContextCall("LKAudioContextClose: alcMakeContextCurrent");
    for (uint32_t i = 0; i < context->sourceCount; ++i) {
        alDeleteSources(1, &context->sources[i].source);
        LKAudioCheckError("LKAudioContextClose : alDeleteSources");
    }
    // With the sources gone nothing plays the parked buffers.
    for (const std::vector<uint32_t>& buffers : context->parked->sounds)
        deleteBuffers(buffers, "LKAudioContextClose: alDeleteBuffers");
    delete context->parked;
    alcMakeContextCurrent(nullptr);
    checkContextCall("LKAudioContextClose: alcMakeContextCurrent NULL");
    if (context->context) alcDestroyContext(context->context);
    --openContexts;
    checkDevice("LKAudioContextClose: alcDestroyContext");
    currentContext = nullptr;
    // Closing a context other than the current one leaves that one current.
    if (previous != nullptr && previous != context) {
        alcMakeContextCurrent(previous->context);
        currentContext = previous;
    }
    std::free(context);
}
