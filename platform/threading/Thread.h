#pragma once
// A thread with its own run loop. While its body runs the thread keeps itself and
// its target alive; both are released on the thread when the body returns.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/runtime/Object.h"
#include "platform/threading/RunLoop.h"

namespace lk {

class Thread : public Object {
public:
    using Body = std::function<void(Thread* thread)>;

    Thread(Ref<Object> target, Body body);
    ~Thread() override;

    void start();
    // Asks the body to end: sets the flag it checks and stops its run loop's current run.
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const;
    bool isFinished() const;
    // Blocks until the body has returned (at once on the thread itself or when never started).
    void waitUntilFinished();
    RunLoop& runLoop() { return *runLoop_; }

    // The Thread running the calling code, or none on threads it did not start.
    static Thread* current();

private:
    Ref<Object> target_;
    Body body_;
    std::unique_ptr<RunLoop> runLoop_;
    std::thread thread_;
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    std::condition_variable finishedChanged_;
    bool started_ = false;
    bool finished_ = false;
};

} // namespace lk
