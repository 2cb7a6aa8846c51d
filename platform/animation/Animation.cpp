/*
 * Runs a progress value against the clock and reports the end of each run to a delegate.
 * startAnimation gives the run a number, then either loops in runBlocking or lets a repeating run
 * loop timer call step; both ways, step works out the progress and hands it to setCurrentProgress.
 * Reaching the end and stopAnimation both go through endRun, which lets just one of them finish a
 * given run. The mutex is not recursive, so it is released before calling setCurrentProgress, the
 * timer or the delegate, which may call back into the animation.
 */
#include "platform/animation/Animation.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/runtime/ClassDef.h"
#include "platform/runtime/Invocation.h"
#include "platform/threading/Log.h"

namespace lk {

namespace {

// Faster than this a frame would only spin.
constexpr double shortestFrameInterval = 0.001;

float clampedProgress(float progress) {
    // NaN fails every ordered comparison, so the negated test catches it; testing progress <= 0
    // would let it through to std::min, which would return it.
    if (!(progress > 0)) return 0; // NaN too
    return std::min(progress, 1.0f);
}

// Each curve keeps 0 at 0 and 1 at 1. At p = 0.25 ease-in gives 0.0625, ease-out 0.4375, linear
// 0.25 and the default, ease-in-out, 0.15625.
float throughCurve(uint32_t curve, float p) {
    switch (curve) {
    case AnimationEaseIn:
        return p * p;
    case AnimationEaseOut:
        return 1 - (1 - p) * (1 - p);
    case AnimationLinear:
        return p;
    default:
        return p * p * (3 - 2 * p);
    }
}

void tellDelegate(Object* delegate, const char* name, Animation* animation) {
    if (!delegate) return;
    Selector selector = Selector::named(name);
    auto signature = delegate->methodSignatureForSelector(selector);
    // The three arguments are the receiver, the selector and the animation, which is why the
    // animation goes in at index 2. A delegate without such a method is passed over silently.
    if (!signature || signature->numberOfArguments() != 3) return;
    Invocation invocation(signature);
    invocation.setSelector(selector);
    invocation.setObjectArgument(Ref<Object>(animation), 2);
    invocation.invokeWithTarget(delegate);
}

} // namespace

Animation::~Animation() {
    if (timer_) timer_->invalidate();
}

Animation* Animation::initWithDurationAnimationCurve(double duration, uint32_t curve) {
    setDuration(duration);
    setAnimationCurve(curve);
    return this;
}

template <class T> T Animation::read(const T& field) const {
    std::lock_guard lock(mutex_);
    return field;
}

template <class T> void Animation::assign(T& field, T value, bool valid, const char* refusal) {
    if (!valid) {
        // Printed with the value as a double: every field here is a number.
        logFormat(refusal, className().c_str(), static_cast<double>(value));
        return;
    }
    std::lock_guard lock(mutex_);
    field = value;
}

double Animation::duration() const { return read(duration_); }

// Zero is accepted and makes the first frame the last one. NaN fails the comparison, and infinity
// needs the separate test.
void Animation::setDuration(double seconds) {
    assign(duration_, seconds, seconds >= 0 && std::isfinite(seconds),
           "%s: duration %g is not a number of seconds; it stays as it was");
}

float Animation::frameRate() const { return read(frameRate_); }

void Animation::setFrameRate(float framesPerSecond) {
    assign(frameRate_, framesPerSecond, framesPerSecond >= 0 && std::isfinite(framesPerSecond),
           "%s: frame rate %g is not a number of frames a second; it stays as it was");
}

uint32_t Animation::animationCurve() const { return read(curve_); }

void Animation::setAnimationCurve(uint32_t curve) {
    assign(curve_, curve, curve <= AnimationLinear, "%s: there is no animation curve %g; it stays as it was");
}

uint32_t Animation::animationBlockingMode() const { return read(blockingMode_); }

void Animation::setAnimationBlockingMode(uint32_t mode) {
    assign(blockingMode_, mode, mode <= AnimationNonblockingThreaded,
           "%s: there is no blocking mode %g; it stays as it was");
}

float Animation::currentProgress() const { return read(progress_); }

// During a run step works from startProgress_, so a value set here by hand lasts only until the
// next frame; set it before startAnimation to begin part-way.
void Animation::setCurrentProgress(float progress) {
    std::lock_guard lock(mutex_);
    progress_ = clampedProgress(progress);
}

float Animation::currentValue() const {
    std::lock_guard lock(mutex_);
    return throughCurve(curve_, progress_);
}

Object* Animation::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void Animation::setDelegate(Object* delegate) {
    Ref<Object> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(delegate_, Ref<Object>(delegate));
    }
    // The previous delegate goes outside the lock: its end may reach this animation.
}

bool Animation::isAnimating() const {
    std::lock_guard lock(mutex_);
    return running_;
}

// Takes no lock itself, because startAnimation calls it with the mutex held and a second lock
// would deadlock. A rate of 50 gives 0.02 s; 5000 would give 0.0002 s and is raised to 0.001.
double Animation::frameInterval() const {
    float rate = frameRate_ > 0 ? frameRate_ : fastestFrameRate;
    return std::max(1.0 / rate, shortestFrameInterval);
}

void Animation::startAnimation() {
    uint64_t run;
    uint32_t mode;
    double interval;
    {
        std::lock_guard lock(mutex_);
        if (running_) return;
        running_ = true;
        run = ++run_;
        // A run stopped at 0.4 resumes from 0.4, while one that reached 1 begins again at 0.
        startProgress_ = progress_ >= 1 ? 0 : progress_;
        startTime_ = Clock::now();
        mode = blockingMode_;
        interval = frameInterval();
    }
    if (mode == AnimationBlocking) {
        runBlocking(run);
        return;
    }
    // The timer holds the animation until the run ends and the timer is invalidated.
    Ref<Animation> self(this);
    Ref<RunLoopTimer> timer =
        RunLoop::current().scheduleTimer(interval, true, [self, run](RunLoopTimer*) { self->step(run); });
    bool stillRunning;
    {
        std::lock_guard lock(mutex_);
        stillRunning = running_ && run_ == run;
        // Kept only for a run still going. If the run has already ended, endRun found no timer to
        // hand over, so this one has to be invalidated below.
        if (stillRunning) timer_ = timer;
    }
    if (!stillRunning) timer->invalidate(); // stopped from another thread in between
}

void Animation::runBlocking(uint64_t run) {
    Clock::time_point frame = Clock::now();
    auto interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameInterval()));
    for (;;) {
        // Deadlines are counted from the previous deadline, not from the end of the work: with a
        // 16 ms interval and a 5 ms step, the next frame is still due 16 ms after the last.
        frame += interval;
        {
            std::unique_lock lock(mutex_);
            // A stop from another thread ends the wait early.
            ended_.wait_until(lock, frame, [&] { return !running_ || run_ != run; });
            // The wait ends both on the deadline and on a stop, so the state is tested again to
            // tell them apart.
            if (!running_ || run_ != run) return;
        }
        if (!step(run)) return;
        // A frame that ran long is not made up: the next one is a whole interval away.
        frame = std::max(frame, Clock::now());
    }
}

bool Animation::step(uint64_t run) {
    float progress;
    {
        std::lock_guard lock(mutex_);
        if (!running_ || run_ != run) return false;
        double elapsed = std::chrono::duration<double>(Clock::now() - startTime_).count();
        // Taken from elapsed time, not from a frame count, so late frames skip ahead. With a
        // duration of 2 s, a start at 0.25 and 0.5 s elapsed, the progress is 0.5.
        progress = duration_ > 0 ? std::min(1.0, startProgress_ + elapsed / duration_) : 1.0f;
    }
    setCurrentProgress(progress);
    if (progress < 1) {
        // An override of setCurrentProgress may have stopped or restarted the animation, so the
        // run is checked again.
        std::lock_guard lock(mutex_);
        return running_ && run_ == run;
    }
    Ref<RunLoopTimer> timer;
    // The run is closed before the delegate hears of it, so the delegate sees isAnimating as false
    // and can start a new run. A blocking run has no timer.
    if (!endRun(run, timer)) return false;
    if (timer) timer->invalidate();
    animationDidFinish(true);
    return false;
}

// The test and the clearing of running_ share one lock, so only one caller gets true for a run.
// The timer is handed out to be invalidated after the lock is released, and the notify wakes a
// waiting runBlocking.
bool Animation::endRun(uint64_t run, Ref<RunLoopTimer>& timer) {
    std::lock_guard lock(mutex_);
    if (!running_ || run_ != run) return false;
    running_ = false;
    timer = std::move(timer_);
    ended_.notify_all();
    return true;
}

void Animation::stopAnimation() {
    uint64_t run;
    {
        std::lock_guard lock(mutex_);
        // If another run starts before endRun takes the lock, the number no longer matches and the
        // new run goes on. With nothing running, endRun refuses and the delegate is not told.
        run = run_;
    }
    Ref<RunLoopTimer> timer;
    if (!endRun(run, timer)) return;
    // The timer may hold the last reference but one; this call's caller holds another.
    Ref<Animation> self(this);
    if (timer) timer->invalidate();
    animationDidFinish(false);
}

void Animation::animationDidFinish(bool reachedEnd) {
    Ref<Object> told(delegate()); // kept even if the delegate lets itself go meanwhile
    tellDelegate(told, reachedEnd ? "animationDidEnd:" : "animationDidStop:", this);
}

void Animation::registerClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDef<Animation>("NSAnimation")
            .method("initWithDuration:animationCurve:", &Animation::initWithDurationAnimationCurve)
            .method("startAnimation", &Animation::startAnimation)
            .method("stopAnimation", &Animation::stopAnimation)
            .method("isAnimating", &Animation::isAnimating)
            .method("duration", &Animation::duration)
            .method("setDuration:", &Animation::setDuration)
            .method("frameRate", &Animation::frameRate)
            .method("setFrameRate:", &Animation::setFrameRate)
            .method("animationCurve", &Animation::animationCurve)
            .method("setAnimationCurve:", &Animation::setAnimationCurve)
            .method("animationBlockingMode", &Animation::animationBlockingMode)
            .method("setAnimationBlockingMode:", &Animation::setAnimationBlockingMode)
            .method("currentProgress", &Animation::currentProgress)
            .method("setCurrentProgress:", &Animation::setCurrentProgress)
            .method("currentValue", &Animation::currentValue)
            .method("delegate", &Animation::delegate)
            .method("setDelegate:", &Animation::setDelegate);
    });
}

} // namespace lk
