/*
 * Builds a lock that can wait for an integer value from a mutex, a condition variable and a flag.
 * The mutex guards the state only briefly; the lock itself is locked_, which stays set between
 * calls. Unlocking with a new value hands the lock on to a thread waiting for that value.
 */
#include "platform/threading/ConditionLock.h"

#include <cstdlib>

#include "platform/threading/Log.h"

namespace lk {

void ConditionLock::acquire(std::unique_lock<std::mutex>&) {
    locked_ = true;
    owner_.store(std::this_thread::get_id());
}

void ConditionLock::lock() {
    if (isHeldByCurrentThread()) {
        logLine("*** ConditionLock locked again by the thread that holds it");
        std::abort();
    }
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [this] { return !locked_; });
    acquire(guard);
}

void ConditionLock::lockWhenCondition(int condition) {
    if (isHeldByCurrentThread()) {
        logLine("*** ConditionLock locked again by the thread that holds it");
        std::abort();
    }
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [this, condition] { return !locked_ && condition_ == condition; });
    acquire(guard);
}

bool ConditionLock::tryLock() {
    std::unique_lock guard(mutex_);
    if (locked_) return false;
    acquire(guard);
    return true;
}

void ConditionLock::unlock() {
    {
        std::lock_guard guard(mutex_);
        locked_ = false;
        owner_.store(std::thread::id());
    }
    // Every waiter is woken because they may want different conditions; waking just one could pick
    // a thread that has to go on waiting.
    changed_.notify_all();
}

void ConditionLock::unlockWithCondition(int condition) {
    {
        std::lock_guard guard(mutex_);
        condition_ = condition;
        locked_ = false;
        owner_.store(std::thread::id());
    }
    changed_.notify_all();
}

int ConditionLock::condition() const {
    std::lock_guard guard(mutex_);
    return condition_;
}

} // namespace lk
