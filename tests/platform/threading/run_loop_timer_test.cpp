/*
 * Checks when a run loop's timers let go of their callbacks and how it treats unusual intervals.
 * Once a test resets its own reference, the callback is the sole owner of the shared object, so an
 * expired weak pointer proves that the callback was destroyed.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/threading/RunLoop.h"

namespace lk {
namespace {

TEST(RunLoopTimer, InvalidatingReleasesWhatTheCallbackHoldsEvenFromInsideIt) {
    RunLoop loop;
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    Ref<RunLoopTimer> timer = loop.scheduleTimer(0.0005, true, [held](RunLoopTimer* t) {
        if (++*held == 2) t->invalidate(); // the running callback stays alive until it returns
    });
    held.reset();
    while (timer->isValid()) loop.runFor(0.01);
    EXPECT_TRUE(watch.expired());
    timer->fire(); // an invalid timer calls nothing
}

TEST(RunLoopTimer, ClosingTheLoopInvalidatesItsTimers) {
    RunLoop loop;
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    // Ten seconds is far longer than the test runs, so closing the loop is what ends this timer.
    Ref<RunLoopTimer> timer = loop.scheduleTimer(10, true, [held](RunLoopTimer*) {});
    held.reset();
    loop.close();
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(watch.expired());
}

TEST(RunLoopTimer, IntervalsOutsideTheClocksRangeAreKeptWithinIt) {
    RunLoop loop;
    // The list holds a huge number, infinity, a negative number and NaN. NaN fails every ordered
    // comparison, so a simple clamp could let it through.
    for (double interval : {1e300, 1.0 / 0.0, -1.0, 0.0 / 0.0}) {
        Ref<RunLoopTimer> timer = loop.scheduleTimer(interval, true, [](RunLoopTimer*) {});
        EXPECT_GT(timer->timeInterval(), 0) << interval;
        EXPECT_LE(timer->timeInterval(), 1e9) << interval;
        ASSERT_TRUE(loop.nextFireDate()) << interval;
        EXPECT_GT(*loop.nextFireDate(), RunLoop::Clock::now() - std::chrono::seconds(1)) << interval;
        timer->invalidate();
        loop.runFor(0);
    }
}

} // namespace
} // namespace lk
