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
    // First buffer of the sound queued with LKAudioSourceQueue, 0 for none: a
    // streaming source does not tell which buffers it holds.
    uint32_t queuedBuffer;
};

// Buffers of deleted sounds that sources are still playing.
struct LKParkedBuffers;

struct LKAudioContext {
    ALCcontext* context;
    LKAudioSource sources[LKAudioContextMaxSources];
    uint32_t sourceCount;
    LKParkedBuffers* parked;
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
// Queues the count buffers of one sound on the source, which first lets go of
// anything a paused earlier sound left queued.
void LKAudioSourceQueue(LKAudioSource* entry, const uint32_t* buffers, int32_t count, const char* label);
// Deletes the count buffers of a sound that is going. Sources that hold them
// without playing are emptied first; while a source still plays them they are
// kept, and deleted once it has stopped (at a later reservation or deletion,
// or when the context closes), so a sound whose player is gone plays to its end.
void LKAudioContextDeleteBuffers(LKAudioContext* context, const uint32_t* buffers, int32_t count,
                                 const char* label);
void LKAudioSourceRelease(LKAudioSource* entry);
ALint LKAudioSourceState(LKAudioSource* entry);

// The process-wide output device, opened on first use (choosing the output
// first) and kept for the process; label names the open in an error report.
ALCdevice* LKAudioSharedDevice(const char* label);
// Closes the shared device with whatever contexts are still open on it, so that
// an output writing a file (OpenAL Soft's wave backend) completes it. For the end
// of the process: nothing may play afterwards.
void LKAudioCloseSharedDevice();

// Prints "OpenAL error %d in call to %s" for an error the last OpenAL call left;
// returns whether there was one.
bool LKAudioCheckError(const char* label);
