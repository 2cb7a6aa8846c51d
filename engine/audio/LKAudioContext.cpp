/*
 * Holds the one OpenAL device of the process and opens contexts on it, each with its own pool of
 * sources. Opening a context opens the device when needed, makes the new context current and notes
 * it in currentContext. A player reserves a source, where an idle one is reused before another is
 * generated, and releases it by clearing a flag. Source calls act on whichever context is current
 * in OpenAL, so the right one must be current first. Without a device a context record still
 * exists, but it gets no sources.
 */
#include "engine/audio/LKAudioContext.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "engine/audio/LKAudioOutput.h"

namespace {

ALCdevice* sharedAlDevice = nullptr;
// The music stream opens the device from its own thread.
std::mutex deviceLock;
LKAudioContext* currentContext = nullptr;
int openContexts = 0;

// The device stays open for the process; at exit it is closed when every
// context is gone, so the library does not complain about a leaked device.
void closeSharedDeviceAtExit() {
    if (sharedAlDevice != nullptr && openContexts == 0) alcCloseDevice(sharedAlDevice);
}

void report(int error, const char* label) { std::printf("OpenAL error %d in call to %s\n", error, label); }

// Context calls also report the device's own error, which alGetError cannot see.
void checkDevice(const char* label) {
    if (!sharedAlDevice) return;
    ALCenum error = alcGetError(sharedAlDevice);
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
    if (sharedAlDevice == nullptr) {
        LKAudioPrepareOutput();
        sharedAlDevice = alcOpenDevice(nullptr);
        // Registered only after a successful open, and so at most once; after a failed open the
        // pointer stays null and the next call tries again.
        if (sharedAlDevice != nullptr) std::atexit(closeSharedDeviceAtExit);
        if (sharedAlDevice == nullptr) report(ALC_INVALID_DEVICE, label);
        LKAudioCheckError(label);
    }
    return sharedAlDevice;
}

LKAudioContext* LKAudioContextOpen() {
    // Has to run before the error check below, which is already an OpenAL call.
    LKAudioPrepareOutput();
    auto* context = static_cast<LKAudioContext*>(std::calloc(1, sizeof(LKAudioContext)));
    LKAudioCheckError("LKAudioContextOpen");
    LKAudioSharedDevice("LKAudioContextOpen: alcOpenDevice");
    context->context = sharedAlDevice ? alcCreateContext(sharedAlDevice, nullptr) : nullptr;
    checkContextCall("LKAudioContextOpen: alcCreateContext");
    alcMakeContextCurrent(context->context);
    checkContextCall("LKAudioContextOpen: alcMakeContextCurrent");
    context->sourceCount = 0;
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

// Appends an entry to the pool; with 32 entries the next request gets null. The pointer reaches
// into the context record, so it is valid until LKAudioContextClose frees that.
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
            // Names come off in batches that fit the array: 150 processed buffers leave in runs of
            // 64, 64 and 22.
            while (processed > 0) {
                ALsizei n = processed > 64 ? 64 : processed;
                alSourceUnqueueBuffers(entry->source, n, buffers);
                processed -= n;
            }
            LKAudioCheckError(label);
        }
        // An idle source with nothing to unqueue qualifies too. The loop goes on after a match so
        // that the other idle sources also let go of their played buffers, which ~SGSound needs.
        candidate = entry;
    }
    return candidate;
}

LKAudioSource* LKAudioContextReserveSource(LKAudioContext* context) {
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

// Sources are deleted while their context is current, and the context is detached before it is
// destroyed. With A current, closing B ends with A current again; closing A itself ends with none.
void LKAudioContextClose(LKAudioContext* context) {
    LKAudioContext* previous = currentContext;
    LKAudioCheckError("LKAudioContextClose");
    LKAudioContextMakeCurrent(context);
    checkContextCall("LKAudioContextClose: alcMakeContextCurrent");
    for (uint32_t i = 0; i < context->sourceCount; ++i) {
        alDeleteSources(1, &context->sources[i].source);
        LKAudioCheckError("LKAudioContextClose : alDeleteSources");
    }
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
