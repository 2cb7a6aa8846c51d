#pragma once
// One OpenAL context on the process-wide output device, with a pool of up to
// 32 sources that sound players reserve while they play.
#include <AL/al.h>
#include <AL/alc.h>
#include <cstdint>

inline constexpr uint32_t LKAudioContextMaxSources = 32;

struct LKAudioSource {
    uint32_t reserved;
    uint32_t source;
};

struct LKAudioContext {
    ALCcontext* context;
    LKAudioSource sources[LKAudioContextMaxSources];
    uint32_t sourceCount;
};

LKAudioContext* LKAudioContextOpen();
void LKAudioContextClose(LKAudioContext* context);
void LKAudioContextMakeCurrent(LKAudioContext* context);
LKAudioContext* LKAudioContextCurrent();
void LKAudioContextSuspend(LKAudioContext* context);
void LKAudioContextResume(LKAudioContext* context);
LKAudioSource* LKAudioContextReserveSource(LKAudioContext* context);
LKAudioSource* LKAudioContextAllocateNewSource(LKAudioContext* context);
// Unqueues the played buffers of every free source that is not playing (label
// names the call in an error report); returns the last such entry or null.
LKAudioSource* LKAudioContextUnqueueFinished(LKAudioContext* context, const char* label);
void LKAudioSourceRelease(LKAudioSource* entry);
ALint LKAudioSourceState(LKAudioSource* entry);

// The process-wide output device, opened on first use (choosing the output
// first) and kept for the process; label names the open in an error report.
ALCdevice* LKAudioSharedDevice(const char* label);

// Prints "OpenAL error %d in call to %s" for an error the last OpenAL call left;
// returns whether there was one.
bool LKAudioCheckError(const char* label);
