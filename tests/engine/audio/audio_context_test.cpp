/*
 * Checks the pool of OpenAL sources that an audio context lends out, reading the context's own
 * fields next to what OpenAL itself reports. The fixture opens a context for each test and closes
 * it in TearDown; buffers made by silence() are collected there and deleted last. The tests cover
 * growth and reuse of pool entries, the reset of a reused source, and which context is current
 * after opening, closing, suspending and resuming.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/LKAudioContext.h"
#include "tests/support/Capture.h"

namespace {

class AudioContext : public ::testing::Test {
protected:
    // Sources go before buffers because OpenAL refuses to delete a buffer still attached to a
    // source. A test that closes context itself must set it to null, or it would be closed twice
    // here.
    void TearDown() override {
        if (context) LKAudioContextClose(context);
        if (!buffers.empty()) {
            // Buffers outlive their context's sources; a fresh context deletes them.
            LKAudioContext* cleanup = LKAudioContextOpen();
            alDeleteBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
            LKAudioContextClose(cleanup);
        }
    }

    // A buffer of silence lasting the given seconds at 8 kHz mono.
    ALuint silence(float seconds) {
        std::vector<short> samples(static_cast<size_t>(8000 * seconds));
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        // The size is in bytes, two per 16-bit sample: 30 s gives 240000 samples and 480000 bytes.
        // OpenAL copies the data, so the local vector may go.
        alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * 2),
                     8000);
        buffers.push_back(buffer);
        return buffer;
    }

    LKAudioContext* context = LKAudioContextOpen();
    std::vector<ALuint> buffers;
};

TEST_F(AudioContext, OpenMakesItCurrentWithAnEmptyPool) {
    EXPECT_EQ(LKAudioContextCurrent(), context);
    EXPECT_EQ(alcGetCurrentContext(), context->context);
    EXPECT_NE(context->context, nullptr);
    EXPECT_EQ(context->sourceCount, 0u);
}

TEST_F(AudioContext, ReservationsGrowThePoolUpTo32) {
    LKAudioSource* first = LKAudioContextReserveSource(context);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, &context->sources[0]);
    EXPECT_EQ(first->reserved, 1u);
    EXPECT_TRUE(alIsSource(first->source));
    LKAudioSource* second = LKAudioContextReserveSource(context);
    EXPECT_EQ(second, &context->sources[1]);
    // Two entries are already held, so i from 2 to 31 adds thirty and fills the pool to 32.
    for (int i = 2; i < 32; ++i) ASSERT_NE(LKAudioContextReserveSource(context), nullptr) << i;
    EXPECT_EQ(context->sourceCount, 32u);
    auto out = lk::test::captureStdout();
    // With all 32 held, both calls return null and print nothing. Releasing second then makes it
    // the only free entry, so the next reservation must return it.
    EXPECT_EQ(LKAudioContextReserveSource(context), nullptr);
    EXPECT_EQ(LKAudioContextAllocateNewSource(context), nullptr);
    EXPECT_EQ(out.text(), "");
    LKAudioSourceRelease(second);
    EXPECT_EQ(LKAudioContextReserveSource(context), second);
}

TEST_F(AudioContext, ReservationPrefersTheLastFreeStoppedEntry) {
    std::vector<LKAudioSource*> held;
    for (int i = 0; i < 8; ++i) held.push_back(LKAudioContextReserveSource(context));
    LKAudioSourceRelease(held[3]);
    LKAudioSourceRelease(held[7]);
    // Entries 3 and 7 are both free and stopped; the higher index wins, which leaves 3 for the
    // next call.
    EXPECT_EQ(LKAudioContextReserveSource(context), held[7]);
    EXPECT_EQ(LKAudioContextReserveSource(context), held[3]);
}

TEST_F(AudioContext, PlayingReleasedSourceIsLeftToFinishThenReset) {
    LKAudioSource* entry = LKAudioContextReserveSource(context);
    // Thirty seconds keeps the source playing until the test stops it.
    ALuint buffer = silence(30);
    alSourceQueueBuffers(entry->source, 1, &buffer);
    alSource3f(entry->source, AL_POSITION, 5, 6, 7);
    alSource3f(entry->source, AL_VELOCITY, 1, 1, 1);
    alSourcef(entry->source, AL_ROLLOFF_FACTOR, 3);
    alSourcef(entry->source, AL_REFERENCE_DISTANCE, 9);
    alSourcePlay(entry->source);
    ASSERT_EQ(LKAudioSourceState(entry), AL_PLAYING);
    LKAudioSourceRelease(entry);

    LKAudioSource* other = LKAudioContextReserveSource(context);
    EXPECT_NE(other, entry) << "a released source still playing is not handed out";
    LKAudioSourceRelease(other);

    // Stopping marks the queued buffer as processed, which is what allows it to be unqueued during
    // the next reservation.
    alSourceStop(entry->source);
    LKAudioSource* again = LKAudioContextReserveSource(context);
    EXPECT_EQ(again, other) << "the last eligible entry wins";
    ALint queued = -1;
    alGetSourcei(entry->source, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 0) << "every eligible entry has its processed buffers unqueued";

    // With other held, entry is the only candidate.
    EXPECT_EQ(LKAudioContextReserveSource(context), entry);
    // These properties were set to other values above, so the reset is visible. The reference
    // distance returns to 50, not to OpenAL's own default of 1.
    ALfloat position[3], velocity[3], rolloff = 0, reference = 0;
    alGetSourcefv(entry->source, AL_POSITION, position);
    alGetSourcefv(entry->source, AL_VELOCITY, velocity);
    alGetSourcef(entry->source, AL_ROLLOFF_FACTOR, &rolloff);
    alGetSourcef(entry->source, AL_REFERENCE_DISTANCE, &reference);
    EXPECT_EQ(position[0] + position[1] + position[2], 0.0f);
    EXPECT_EQ(velocity[0] + velocity[1] + velocity[2], 0.0f);
    EXPECT_EQ(rolloff, 1.0f);
    EXPECT_EQ(reference, 50.0f);
}

TEST_F(AudioContext, ClosingLeavesAnotherCurrentContextAlone) {
    LKAudioContext* second = LKAudioContextOpen();
    EXPECT_EQ(LKAudioContextCurrent(), second);
    LKAudioContextReserveSource(context);
    // Makes second current again after the reservation on context, so the close below acts on a
    // context that is not current.
    LKAudioContextMakeCurrent(second);
    LKAudioContextClose(context);
    context = nullptr;
    EXPECT_EQ(LKAudioContextCurrent(), second);
    EXPECT_EQ(alcGetCurrentContext(), second->context);
    LKAudioContextClose(second);
    EXPECT_EQ(LKAudioContextCurrent(), nullptr);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
}

TEST_F(AudioContext, SuspendAndResumeKeepTheCurrentRecord) {
    // Suspending clears only OpenAL's current context; the engine's record stays.
    LKAudioContextSuspend(context);
    EXPECT_EQ(LKAudioContextCurrent(), context);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    LKAudioContextResume(context);
    EXPECT_EQ(alcGetCurrentContext(), context->context);
}

TEST_F(AudioContext, ErrorsArePrintedWithTheirLabelAndTheOperationGoesOn) {
    auto out = lk::test::captureStdout();
    // OpenAL keeps the error until it is read, so the next engine call reports it under its own
    // label. 40961 is 0xA001, the value of AL_INVALID_NAME.
    alSourcePlay(0xdead); // leaves AL_INVALID_NAME behind
    LKAudioContextMakeCurrent(context);
    EXPECT_EQ(out.text(), "OpenAL error 40961 in call to LKAudioContextMakeCurrent\n");
    EXPECT_EQ(LKAudioContextCurrent(), context);
}

} // namespace
