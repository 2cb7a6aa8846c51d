#pragma once
// A lock with an integer condition. Not re-entrant: the thread holding it locking
// it again is a programming error that ends the process with a log line rather
// than hanging.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lk {

class ConditionLock {
public:
    explicit ConditionLock(int condition = 0) : condition_(condition) {}
    ConditionLock(const ConditionLock&) = delete;
    ConditionLock& operator=(const ConditionLock&) = delete;

    void lock();
    void lockWhenCondition(int condition);
    bool tryLock();
    void unlock();
    void unlockWithCondition(int condition);
    int condition() const;
    // Whether the calling thread holds the lock.
    bool isHeldByCurrentThread() const { return owner_.load() == std::this_thread::get_id(); }

private:
    void acquire(std::unique_lock<std::mutex>& guard);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool locked_ = false;
    int condition_;
    std::atomic<std::thread::id> owner_{};
};

} // namespace lk
