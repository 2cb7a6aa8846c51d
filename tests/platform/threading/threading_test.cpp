/*
 * Exercises run loops, threads and the condition lock with real threads and short waits. Work
 * handed to a loop is only queued, and runs when the owning thread drives that loop with runFor or
 * runPending. Several tests rely on that gap between posting and running, joining the other thread
 * before they look at the outcome.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/threading/ConditionLock.h"
#include "platform/threading/RunLoop.h"
#include "platform/threading/Thread.h"

namespace lk {
namespace {

TEST(RunLoop, RunsWorkInOrderAndTimersUntilInvalidated) {
    RunLoop loop;
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) loop.perform([&order, i] { order.push_back(i); });
    int fired = 0;
    Ref<RunLoopTimer> timer = loop.scheduleTimer(0.001, true, [&](RunLoopTimer* t) {
        if (++fired == 3) t->invalidate();
    });
    loop.perform([&] { order.push_back(3); });
    while (timer->isValid()) loop.runFor(0.01);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(loop.nextFireDate());
    auto start = RunLoop::Clock::now();
    loop.runFor(0.02); // nothing to do: waits out the deadline
    EXPECT_GE(RunLoop::Clock::now() - start, std::chrono::milliseconds(20));
}

TEST(RunLoop, WorkFromAnotherThreadWakesTheLoopAndItsHook) {
    RunLoop loop;
    std::atomic<int> wakes{0};
    // The hook may be called on the posting thread, hence the atomic counter. The work itself runs
    // on the thread driving the loop, so ran can be a plain bool.
    loop.setWakeUp([&] { ++wakes; });
    bool ran = false;
    std::thread other([&] {
        loop.perform([&] {
            ran = true;
            loop.stop();
        });
    });
    // The 30 seconds are only an upper bound.
    loop.runFor(30); // returns once the work has stopped it
    other.join();
    EXPECT_TRUE(ran);
    EXPECT_GE(wakes.load(), 1);
}

TEST(RunLoop, MainLoopIsDrivenByItsOwner) {
    EXPECT_TRUE(RunLoop::isMainThread());
    EXPECT_EQ(&RunLoop::current(), &RunLoop::main());
    std::atomic<bool> ran{false};
    std::thread other([&] { performOnMainThread([&] { ran = RunLoop::isMainThread(); }); });
    other.join();
    EXPECT_FALSE(ran);
    // The join guarantees that the work is queued by now, and nothing has run it yet: exactly one
    // item is pending.
    EXPECT_EQ(RunLoop::main().runPending(), 1u);
    EXPECT_TRUE(ran);
}

TEST(Thread, KeepsItsTargetWhileRunningAndEndsWhenCancelled) {
    auto target = make<Object>();
    auto thread = make<Thread>(target, [](Thread* t) {
        while (!t->isCancelled()) t->runLoop().runFor(10);
    });
    // The thread holds its target from construction on, before it is started, and gives it up when
    // it ends.
    EXPECT_EQ(target->retainCount(), 2u);
    thread->start();
    std::atomic<bool> onThread{false};
    thread->runLoop().perform([&] { onThread = Thread::current() != nullptr; });
    thread->cancel();
    thread->waitUntilFinished();
    EXPECT_TRUE(thread->isFinished());
    EXPECT_EQ(target->retainCount(), 1u);
    // The loop object can still be reached after the thread has ended, but work given to it must
    // not run.
    thread->runLoop().perform([] { ADD_FAILURE() << "ran after the thread ended"; });
}

TEST(ConditionLock, SerialisesUnderContentionAndHandsOverByCondition) {
    ConditionLock lock(0);
    int shared = 0;
    std::vector<int> turns;
    // The condition serves as a turn marker: one worker waits for 0 and leaves 1, the other does
    // the reverse. The turns therefore alternate 0, 1, 0, 1, and the plain shared counter reaches
    // 2 x 200 = 400.
    auto worker = [&](int mine, int next) {
        for (int i = 0; i < 200; ++i) {
            lock.lockWhenCondition(mine);
            turns.push_back(mine);
            ++shared;
            lock.unlockWithCondition(next);
        }
    };
    std::thread a(worker, 0, 1), b(worker, 1, 0);
    a.join();
    b.join();
    EXPECT_EQ(shared, 400);
    for (std::size_t i = 0; i < turns.size(); ++i) ASSERT_EQ(turns[i], static_cast<int>(i % 2));
    EXPECT_TRUE(lock.tryLock());
    EXPECT_TRUE(lock.isHeldByCurrentThread());
    EXPECT_FALSE(lock.tryLock());
    lock.unlock();
    // The death test runs in a child process, so the lock here stays free.
    EXPECT_DEATH(
        {
            lock.lock();
            lock.lock();
        },
        "locked again");
}

} // namespace
} // namespace lk
