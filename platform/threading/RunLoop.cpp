#include "platform/threading/RunLoop.h"

#include <algorithm>
#include <memory>
#include <thread>

namespace lk {

namespace {

// Static initialisation runs on the process's main thread.
const std::thread::id mainThreadId = std::this_thread::get_id();

thread_local RunLoop* currentLoop = nullptr;
thread_local std::unique_ptr<RunLoop> ownLoop;

// Intervals are kept within what the clock can add to now.
constexpr double shortestInterval = 0.0001;
constexpr double longestInterval = 1e9;

std::chrono::steady_clock::duration seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

} // namespace

// Threads made by Thread install their own loop here.
void setCurrentRunLoop(RunLoop* loop) { currentLoop = loop; }

RunLoopTimer::RunLoopTimer(double interval, bool repeats, Callback callback)
    : interval_(interval > shortestInterval ? std::min(interval, longestInterval) : shortestInterval),
      repeats_(repeats), callback_(std::make_shared<Callback>(std::move(callback))) {}

void RunLoopTimer::invalidate() {
    valid_.store(false);
    std::shared_ptr<Callback> dropped;
    {
        std::lock_guard lock(callbackMutex_);
        dropped.swap(callback_);
    }
    // Destroyed here, outside the lock, unless a fire still runs it.
}

void RunLoopTimer::fire() {
    if (!isValid()) return;
    std::shared_ptr<Callback> callback;
    {
        std::lock_guard lock(callbackMutex_);
        callback = callback_;
    }
    if (callback && *callback) (*callback)(this);
    if (!repeats_) invalidate();
}

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop; // outlives static destruction, like the main thread
    return *loop;
}

bool RunLoop::isMainThread() { return std::this_thread::get_id() == mainThreadId; }

RunLoop& RunLoop::current() {
    if (currentLoop) return *currentLoop;
    if (isMainThread()) {
        currentLoop = &main();
    } else {
        ownLoop = std::make_unique<RunLoop>();
        currentLoop = ownLoop.get();
    }
    return *currentLoop;
}

void RunLoop::setWakeUp(std::function<void()> wakeUp) {
    std::lock_guard lock(mutex_);
    wakeUp_ = std::move(wakeUp);
}

void RunLoop::wake() {
    changed_.notify_all();
    std::function<void()> wakeUp;
    {
        std::lock_guard lock(mutex_);
        wakeUp = wakeUp_;
    }
    if (wakeUp) wakeUp();
}

void RunLoop::perform(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            work_.push_back(std::move(work));
            work = nullptr;
        }
    }
    if (work) return; // closed: the work is dropped here, outside the lock
    wake();
}

Ref<RunLoopTimer> RunLoop::scheduleTimer(double interval, bool repeats, RunLoopTimer::Callback callback) {
    auto timer = lk::make<RunLoopTimer>(interval, repeats, std::move(callback));
    addTimer(timer);
    return timer;
}

void RunLoop::addTimer(RunLoopTimer* timer) {
    {
        std::lock_guard lock(mutex_);
        timer->fireDate_ = Clock::now() + seconds(timer->interval_);
        timers_.push_back(timer);
    }
    wake();
}

void RunLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake();
}

std::function<void()> RunLoop::takeDueItem(Clock::time_point now) {
    if (!work_.empty()) {
        std::function<void()> work = std::move(work_.front());
        work_.pop_front();
        return work;
    }
    std::erase_if(timers_, [](const Ref<RunLoopTimer>& timer) { return !timer->isValid(); });
    auto due = std::min_element(timers_.begin(), timers_.end(),
                                [](const auto& a, const auto& b) { return a->fireDate_ < b->fireDate_; });
    if (due == timers_.end() || (*due)->fireDate_ > now) return nullptr;
    Ref<RunLoopTimer> timer = *due;
    if (timer->repeats_) {
        timer->fireDate_ += seconds(timer->interval_);
        // A timer that fell behind fires once and then keeps to its interval from now.
        if (timer->fireDate_ <= now) timer->fireDate_ = now + seconds(timer->interval_);
    } else {
        timers_.erase(due);
    }
    return [timer] { timer->fire(); };
}

void RunLoop::runUntil(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopRequested_) {
            stopRequested_ = false;
            return;
        }
        Clock::time_point now = Clock::now();
        if (std::function<void()> item = takeDueItem(now)) {
            lock.unlock();
            item();
            item = nullptr; // release what it holds before taking the lock again
            lock.lock();
            continue;
        }
        if (now >= deadline) return;
        Clock::time_point wakeAt = deadline;
        for (const auto& timer : timers_) wakeAt = std::min(wakeAt, timer->fireDate_);
        changed_.wait_until(lock, wakeAt);
    }
}

std::size_t RunLoop::runPending() {
    std::unique_lock lock(mutex_);
    std::size_t queued = work_.size();
    std::size_t ran = 0;
    Clock::time_point now = Clock::now();
    // Work added while running waits for the next call, so one call always ends.
    while (ran < queued + timers_.size()) {
        std::function<void()> item = takeDueItem(now);
        if (!item) break;
        lock.unlock();
        item();
        item = nullptr;
        lock.lock();
        ++ran;
    }
    return ran;
}

std::optional<RunLoop::Clock::time_point> RunLoop::nextFireDate() {
    std::lock_guard lock(mutex_);
    std::optional<Clock::time_point> earliest;
    for (const auto& timer : timers_) {
        if (timer->isValid() && (!earliest || timer->fireDate_ < *earliest)) earliest = timer->fireDate_;
    }
    return earliest;
}

void RunLoop::discardPending() {
    std::deque<std::function<void()>> dropped;
    std::vector<Ref<RunLoopTimer>> timers;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(work_);
        timers.swap(timers_);
    }
    // Dropped timers can never fire again. Released outside the lock: what they hold may schedule more.
    for (const auto& timer : timers) timer->invalidate();
}

void RunLoop::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    discardPending();
}

} // namespace lk
