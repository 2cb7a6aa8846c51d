#pragma once
// A timed animation: over its duration it hands a progress from 0 to 1 to
// setCurrentProgress, a frame at a time, then tells its delegate it ended.
// Subclasses override setCurrentProgress to apply the progress. Registered as
// NSAnimation with the selectors scripts use.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/runtime/Object.h"
#include "platform/threading/RunLoop.h"

namespace lk {

enum AnimationCurve : uint32_t {
    AnimationEaseInOut = 0,
    AnimationEaseIn = 1,
    AnimationEaseOut = 2,
    AnimationLinear = 3,
};

enum AnimationBlockingMode : uint32_t {
    // startAnimation runs the whole animation on the calling thread before it returns.
    AnimationBlocking = 0,
    // startAnimation returns at once; the frames run on the calling thread's run loop.
    AnimationNonblocking = 1,
    // As AnimationNonblocking: frames stay on the starting thread, which owns what they touch.
    AnimationNonblockingThreaded = 2,
};

class Animation : public Object {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr double defaultDuration = 0.5;
    static constexpr float defaultFrameRate = 60;
    // What a frame rate of 0 ("as fast as practical") runs at.
    static constexpr float fastestFrameRate = 60;

    Animation() = default;
    ~Animation() override;

    // Sets the duration (seconds) and curve; returns this object.
    Animation* initWithDurationAnimationCurve(double duration, uint32_t curve);

    // Starts from the current progress (from 0 when it is at the end); nothing when running.
    // A running non-blocking animation keeps itself alive.
    void startAnimation();
    // Ends a running animation where it is; the delegate is told animationDidStop:.
    void stopAnimation();
    bool isAnimating() const;

    double duration() const;
    void setDuration(double seconds);
    float frameRate() const;
    void setFrameRate(float framesPerSecond);
    uint32_t animationCurve() const;
    void setAnimationCurve(uint32_t curve);
    uint32_t animationBlockingMode() const;
    void setAnimationBlockingMode(uint32_t mode);

    // The share of the duration that has passed, 0 to 1.
    float currentProgress() const;
    // Called with each frame's progress; records it (clamped to 0...1).
    virtual void setCurrentProgress(float progress);
    // The progress through the curve.
    float currentValue() const;

    // Told animationDidEnd: (or animationDidStop:) with this animation; retained.
    Object* delegate() const;
    void setDelegate(Object* delegate);

    // Registers NSAnimation with the runtime; safe to call more than once.
    static void registerClass();

protected:
    // A run ended, at the end or by stopAnimation; tells the delegate.
    virtual void animationDidFinish(bool reachedEnd);

private:
    template <class T> T read(const T& field) const;
    // Stores value when valid; otherwise logs refusal (a format taking the class name and the
    // value as a double) and keeps the field as it was.
    template <class T> void assign(T& field, T value, bool valid, const char* refusal);
    double frameInterval() const;
    // One frame of the run numbered run; false once that run is over.
    bool step(uint64_t run);
    // Ends the run numbered run if it is still going; returns the timer to invalidate.
    bool endRun(uint64_t run, Ref<RunLoopTimer>& timer);
    void runBlocking(uint64_t run);

    mutable std::mutex mutex_;
    std::condition_variable ended_;
    double duration_ = defaultDuration;
    float frameRate_ = defaultFrameRate;
    uint32_t curve_ = AnimationEaseInOut;
    uint32_t blockingMode_ = AnimationBlocking;
    float progress_ = 0;
    Ref<Object> delegate_;

    bool running_ = false;
    uint64_t run_ = 0; // numbers the runs, so that a stale frame of an ended run does nothing
    float startProgress_ = 0;
    Clock::time_point startTime_;
    Ref<RunLoopTimer> timer_;
};

} // namespace lk
