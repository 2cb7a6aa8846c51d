/*
 * Runs a body on a new thread with its own run loop. The running thread holds a reference to its
 * object, which therefore outlives the body. Both started_ and finished_ are guarded by mutex_,
 * while cancelled_ is atomic.
 */
#include "platform/threading/Thread.h"

namespace lk {

void setCurrentRunLoop(RunLoop* loop);

namespace {
thread_local Thread* currentThread = nullptr;
}

Thread::Thread(Ref<Object> target, Body body)
    : target_(std::move(target)), body_(std::move(body)), runLoop_(std::make_unique<RunLoop>()) {}

Thread::~Thread() {
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach(); // the last reference went with the body's end, on this thread
    } else {
        thread_.join();
    }
}

void Thread::start() {
    {
        std::lock_guard lock(mutex_);
        if (started_) return;
        started_ = true;
    }
    Ref<Thread> self(this);
    thread_ = std::thread([self]() mutable {
        currentThread = self.get();
        setCurrentRunLoop(self->runLoop_.get());
        self->body_(self.get());
        // Closed before finished_ is set, so whoever sees the thread finished finds a loop that
        // takes no more work.
        self->runLoop_->close();
        self->target_ = nullptr; // released on this thread, before anyone learns it has finished
        {
            std::lock_guard lock(self->mutex_);
            self->finished_ = true;
        }
        self->finishedChanged_.notify_all();
        setCurrentRunLoop(nullptr);
        currentThread = nullptr;
        // This may drop the last reference and run the destructor on this very thread, so nothing
        // may touch the object afterwards.
        self = nullptr;
    });
}

void Thread::cancel() {
    cancelled_.store(true);
    runLoop_->stop();
}

bool Thread::isExecuting() const {
    std::lock_guard lock(mutex_);
    return started_ && !finished_;
}

bool Thread::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void Thread::waitUntilFinished() {
    // Waiting here would never end, since finished_ is set only after the body returns.
    if (currentThread == this) return;
    std::unique_lock lock(mutex_);
    finishedChanged_.wait(lock, [this] { return !started_ || finished_; });
}

Thread* Thread::current() { return currentThread; }

} // namespace lk
