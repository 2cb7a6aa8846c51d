#pragma once
// One run loop per thread: a queue of scheduled work and a set of timers, run in
// order on the loop's own thread by runUntil (or runPending, for a thread whose
// own event loop drives it). The main thread's loop is driven by whoever owns the
// main thread; its wake-up hook lets that owner know new work has arrived.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/runtime/Object.h"

namespace lk {

class RunLoop;

class RunLoopTimer : public Object {
public:
    using Callback = std::function<void(RunLoopTimer* timer)>;

    RunLoopTimer(double interval, bool repeats, Callback callback);

    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }
    bool isValid() const { return valid_.load(); }
    // Stops the timer for good and releases the callback with what it holds (a
    // target that holds its timer is let go this way); a run loop drops the timer
    // at its next look. Safe from any thread, and from inside the callback.
    void invalidate();
    // Runs the callback now, whatever the schedule.
    void fire();

private:
    friend class RunLoop;
    double interval_;
    bool repeats_;
    std::mutex callbackMutex_;
    std::shared_ptr<Callback> callback_; // shared so that a running fire keeps it alive
    std::atomic<bool> valid_{true};
    std::chrono::steady_clock::time_point fireDate_; // guarded by the owning run loop
};

class RunLoop {
public:
    using Clock = std::chrono::steady_clock;

    RunLoop() = default;
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The loop of the calling thread (the main loop on the main thread).
    static RunLoop& current();
    static RunLoop& main();
    static bool isMainThread();

    // Thread-safe: adds work to run once, after everything scheduled before it.
    void perform(std::function<void()> work);
    // Thread-safe: a timer that first fires interval seconds from now.
    Ref<RunLoopTimer> scheduleTimer(double interval, bool repeats, RunLoopTimer::Callback callback);
    void addTimer(RunLoopTimer* timer);

    // On the loop's thread: runs work and due timers one at a time until deadline, or
    // until stop() is called.
    void runUntil(Clock::time_point deadline);
    void runFor(double seconds) {
        runUntil(Clock::now() +
                 std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    }
    // On the loop's thread: runs the work queued so far and the timers due now, without
    // waiting; returns how many items ran.
    std::size_t runPending();
    // Makes the current (or the next) runUntil return.
    void stop();
    // When the earliest timer fires; none without timers.
    std::optional<Clock::time_point> nextFireDate();
    // Drops work that has not run yet, and invalidates the timers.
    void discardPending();
    // Drops pending work and all work added later: the loop's thread is ending.
    void close();
    // Called, on the adding thread, whenever work or a timer is added or stop is asked.
    void setWakeUp(std::function<void()> wakeUp);

private:
    // Takes one runnable item (work first, then the earliest due timer). Called with mutex_ held.
    std::function<void()> takeDueItem(Clock::time_point now);
    void wake();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> work_;
    std::vector<Ref<RunLoopTimer>> timers_;
    bool stopRequested_ = false;
    bool closed_ = false;
    std::function<void()> wakeUp_;
};

// Schedules work on the main run loop and returns at once.
inline void performOnMainThread(std::function<void()> work) { RunLoop::main().perform(std::move(work)); }

} // namespace lk
