/*
 * Checks that one Lua state can be used from the main thread and from a background thread with its
 * own run loop. Tests switch the state to multi-threaded use, send it work through a timer or as
 * strings, then switch back and wait for the thread to finish before reading results. They cover
 * mutual exclusion, the order of queued work, refusal when no thread runs, and the reference the
 * thread holds on its state.
 */
#include "engine/bridge/LuaState.h"

#include "platform/threading/RunLoop.h"
#include "tests/engine/bridge/BridgeTest.h"

namespace lk::test {
namespace {

// Read-modify-write steps that only add up when one thread runs Lua at a time.
const char* const script = R"(
    total, fromMain, fromBackground = 0, 0, 0
    function step(who)
        local before = total
        local t = {}
        for i = 1, 20 do t[i] = i end
        total = before + #t / 20
        if who == "main" then fromMain = fromMain + 1 else fromBackground = fromBackground + 1 end
        return total
    end
)";

class LuaStateThreadsTest : public BridgeTest {
protected:
    void TearDown() override {
        // A test that fails early leaves the thread running, so it is stopped here. thread() stays
        // set after the thread ends, which makes stopping it again the normal case.
        if (state_ && state_->thread()) {
            state_->becomeSingleThreaded();
            state_->thread()->waitUntilFinished();
        }
    }
    Ref<LKLuaState> state_;
};

TEST_F(LuaStateThreadsTest, TimerOnTheBackgroundRunLoopAndMainThreadCallsShareTheLock) {
    state_ = makeState(script);
    state_->becomeMultiThreaded();
    // The timer captures a plain pointer, so the closure adds no reference to the state. state_
    // outlives the timer's use of it.
    LKLuaState* state = state_;
    Ref<RunLoopTimer> timer = state_->thread()->runLoop().scheduleTimer(0.0005, true, [state](RunLoopTimer*) {
        state->callFunction("step", Array::of(String::make("background")));
    });

    auto mainArgs = Array::of(String::make("main"));
    int mainCalls = 0;
    // Keep calling from the main thread until the background timer has also run a good while.
    while (mainCalls < 300 || std::stoi(state_->evaluateExpression("fromBackground")) < 50) {
        // step returns the new total, so an empty result means that the call failed.
        ASSERT_TRUE(state_->callFunction("step", mainArgs));
        ++mainCalls;
    }
    timer->invalidate();
    state_->becomeSingleThreaded();
    state_->thread()->waitUntilFinished();
    EXPECT_FALSE(state_->thread()->isExecuting());

    int background = std::stoi(state_->evaluateExpression("fromBackground"));
    EXPECT_EQ(state_->evaluateExpression("fromMain"), std::to_string(mainCalls));
    // Each step adds #t / 20, which is 1. Had two steps overlapped, one would have overwritten the
    // other's total and the sum would fall short of the calls counted.
    EXPECT_EQ(state_->evaluateExpression("total"), std::to_string(mainCalls + background));
    // The lock outlives the thread and still serialises.
    state_->lockState();
    state_->unlockState();
}

TEST_F(LuaStateThreadsTest, BackgroundWorkRunsThereInOrder) {
    state_ = makeState("order = ''");
    state_->becomeMultiThreaded();
    for (char c : std::string("abc"))
        state_->doStringOnBackgroundThread(std::string("order = order .. '") + c + "'", false);
    // The earlier strings are queued without waiting. Waiting for this last one is enough, because
    // the work runs in order.
    state_->doStringOnBackgroundThread("luaObjc.class('Probe'):noteThread()", true);
    EXPECT_EQ(state_->evaluateExpression("order"), "abc");
    EXPECT_NE(Probe::lastThread.load(), std::this_thread::get_id());
    // A default id would mean that noteThread never ran, which the comparison above could not
    // tell.
    EXPECT_NE(Probe::lastThread.load(), std::thread::id());
}

TEST_F(LuaStateThreadsTest, WithoutABackgroundThreadNothingRuns) {
    state_ = makeState("ran = false");
    {
        CapturedOutput err = captureStderr();
        state_->doStringOnBackgroundThread("ran = true", true);
        EXPECT_EQ(countOf(err.text(), "no background Lua thread is running"), 1);
    }
    state_->becomeMultiThreaded();
    state_->becomeSingleThreaded();
    // A thread that has ended must be refused like one that was never started, even though the
    // thread object still exists.
    state_->thread()->waitUntilFinished();
    CapturedOutput err = captureStderr();
    state_->doStringOnBackgroundThread("ran = true", true);
    EXPECT_EQ(countOf(err.text(), "no background Lua thread is running"), 1);
    EXPECT_EQ(state_->evaluateExpression("ran"), "false");
}

TEST_F(LuaStateThreadsTest, TheThreadKeepsItsStateUntilItEnds) {
    state_ = makeState("");
    state_->becomeMultiThreaded();
    // Holding the thread separately lets the test wait for it whatever the state does with its own
    // reference.
    Ref<Thread> thread(state_->thread());
    uint32_t held = state_->retainCount();
    // At least two references exist: the test's and the running thread's. The second goes when the
    // thread ends.
    EXPECT_GE(held, 2u);
    state_->becomeSingleThreaded();
    thread->waitUntilFinished();
    EXPECT_EQ(state_->retainCount(), held - 1);
}

} // namespace
} // namespace lk::test
