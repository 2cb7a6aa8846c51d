#include "player/app/LKTimer.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/audio/LKAudioContext.h"
#include "engine/bridge/luaObjc.h"
#include "platform/runtime/ClassDef.h"
#include "platform/threading/Thread.h"
#include "tests/support/Capture.h"
#include "tests/support/PlayerState.h"

namespace lk::test {
namespace {

// Each tick notes its delta and the clock; the script can stop, free or stall the timer on a given tick.
const char* const timerScript = R"(
    ticks = {}
    onTick = {}
    function clock() return luaObjc.class('LKDate'):getTimeAsFloat() end
    function startTimer(rate)
        timer = luaObjc.class('LKTimer'):alloc():init()
        timer:release() -- the proxy holds it from here
        timer:setLuaState_(theState)
        timer:startWithFramerate_luaFunction_(rate, 'update')
        startedAt = clock()
        startThread = luaObjc.class('TimerThreadNote'):note()
    end
    function update(dt)
        local n = #ticks + 1
        ticks[n] = {dt = dt, at = clock(), thread = luaObjc.class('TimerThreadNote'):note()}
        if onTick[n] then onTick[n]() end
    end
    function stall(seconds) local t = clock() + seconds while clock() < t do end end
)";

// Tells Lua whether it runs on the thread that started the timer.
class TimerThreadNote : public Object {
public:
    static int32_t note() {
        static std::atomic<std::thread::id> first{};
        std::thread::id none{};
        first.compare_exchange_strong(none, std::this_thread::get_id());
        return first.load() == std::this_thread::get_id() ? 1 : 0;
    }
};

// Tells Lua whether the audio context current now is the expected one.
class AudioNote : public Object {
public:
    static int32_t isExpectedCurrent() { return LKAudioContextCurrent() == expected ? 1 : 0; }
    static void makeOtherCurrent() { LKAudioContextMakeCurrent(other); }
    static inline LKAudioContext* expected = nullptr;
    static inline LKAudioContext* other = nullptr;
};

class TimerTest : public PlayerStateTest {
protected:
    void SetUp() override {
        static std::once_flag once;
        std::call_once(once, [] {
            ClassDef<TimerThreadNote>("TimerThreadNote").classMethod("note", &TimerThreadNote::note);
            ClassDef<AudioNote>("AudioNote")
                .classMethod("isExpectedCurrent", &AudioNote::isExpectedCurrent)
                .classMethod("makeOtherCurrent", &AudioNote::makeOtherCurrent);
        });
        start(timerScript);
    }
    // The LKTimer the script holds in the global timer.
    Ref<LKTimer> scriptTimer() {
        state_->lockState();
        lua_State* L = state_->state();
        lua_getglobal(L, "timer");
        Ref<LKTimer> timer(dynamic_cast<LKTimer*>(luaObjc_getid(L, -1)));
        lua_pop(L, 1);
        state_->unlockState();
        return timer;
    }
    bool waitUntilIdle(LKTimer* timer) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (timer->isTicking()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void startOnBackground(double rate) {
        state_->doStringOnBackgroundThread("startTimer(" + std::to_string(rate) + ")", true);
    }
};

TEST_F(TimerTest, FirstDeltaCountsFromTheStartAndLaterOnesFromThePreviousTick) {
    constexpr double interval = 1.0 / 50;
    // The clock has long been running: a first delta counted from its start would show.
    state_->doString("clock()");
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    startOnBackground(50);
    ASSERT_TRUE(waitFor("#ticks >= 6"));
    ASSERT_EQ(eval("theState ~= nil"), "true");
    // The timer reads the clock just before the script's own reads, so deltas match the script's view.
    EXPECT_NEAR(number("ticks[1].dt"), number("ticks[1].at - startedAt"), 0.01);
    EXPECT_GE(number("ticks[1].dt"), interval * 0.8);
    std::vector<double> deltas;
    for (int i = 2; i <= 6; ++i) {
        std::string n = std::to_string(i);
        deltas.push_back(number("ticks[" + n + "].dt"));
        EXPECT_NEAR(deltas.back(), number("ticks[" + n + "].at - ticks[" + n + "-1].at"), 0.01) << i;
    }
    std::nth_element(deltas.begin(), deltas.begin() + 2, deltas.end());
    EXPECT_NEAR(deltas[2], interval, interval * 0.5); // seconds, at the requested rate
    EXPECT_EQ(eval("startThread"), "1");
    EXPECT_EQ(eval("ticks[6].thread"), "1"); // ticks run on the starting thread
}

TEST_F(TimerTest, StopTakesEffectAtTheNextTickWhichCallsNothing) {
    state_->doString("onTick[3] = function() timer:stop() end");
    startOnBackground(100);
    ASSERT_TRUE(waitFor("#ticks >= 3"));
    Ref<LKTimer> timer = scriptTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(waitUntilIdle(timer));
    std::this_thread::sleep_for(std::chrono::milliseconds(60)); // several intervals
    EXPECT_EQ(eval("#ticks"), "3");
}

TEST_F(TimerTest, StopFromAnotherThreadAndFreeTimerAtOnce) {
    startOnBackground(100);
    ASSERT_TRUE(waitFor("#ticks >= 2"));
    Ref<LKTimer> timer = scriptTimer();
    ASSERT_NE(timer, nullptr);
    timer->stop(); // from the main thread
    EXPECT_TRUE(waitUntilIdle(timer));
    int ticks = std::stoi(eval("#ticks"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(std::stoi(eval("#ticks")), ticks);

    // Started again, freed from inside a tick: no tick follows, not even a stopping one.
    state_->doString("ticks = {}; onTick = {[2] = function() timer:freeTimer() end}");
    state_->doStringOnBackgroundThread("timer:startWithFramerate_luaFunction_(100, 'update')", true);
    ASSERT_TRUE(waitFor("#ticks >= 2"));
    EXPECT_FALSE(timer->isTicking());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(eval("#ticks"), "2");
}

TEST_F(TimerTest, ALateTickPassesTheWholeGapAndMissedTicksAreNotMadeUp) {
    constexpr double interval = 1.0 / 50;
    state_->doString("onTick[2] = function() stall(0.1) end");
    startOnBackground(50);
    ASSERT_TRUE(waitFor("#ticks >= 5"));
    EXPECT_GE(number("ticks[3].dt"), 0.1);
    // No burst of catch-up ticks after the stall.
    EXPECT_GE(number("ticks[4].dt"), interval * 0.5);
    EXPECT_GE(number("ticks[5].dt"), interval * 0.5);
}

TEST_F(TimerTest, ASecondStartReplacesTheFirstTimer) {
    startOnBackground(100);
    state_->doStringOnBackgroundThread("timer:startWithFramerate_luaFunction_(20, 'update')", true);
    state_->doString("ticks = {}");
    ASSERT_TRUE(waitFor("#ticks >= 3"));
    // Ticks of the first timer would come 10 ms apart.
    for (int i = 2; i <= 3; ++i) EXPECT_GE(number("ticks[" + std::to_string(i) + "].dt"), 0.025) << i;
}

TEST_F(TimerTest, EachTickMakesTheStatesAudioContextCurrent) {
    ASSERT_NE(state_->S()->audioContext, nullptr);
    Ref<LKLuaState> other = LKLuaState::initWithEnginePath(dir_.write("other.lua", ""), std::nullopt);
    ASSERT_NE(other->S()->audioContext, nullptr);
    AudioNote::expected = state_->S()->audioContext;
    AudioNote::other = other->S()->audioContext;
    state_->doString("onTick[1] = function() first = luaObjc.class('AudioNote'):isExpectedCurrent() end");
    state_->doString("onTick[3] = function() third = luaObjc.class('AudioNote'):isExpectedCurrent() end");
    state_->doString("onTick[2] = function() luaObjc.class('AudioNote'):makeOtherCurrent() end");
    other->makeOpenALContextCurrent();
    ASSERT_EQ(LKAudioContextCurrent(), other->S()->audioContext);
    startOnBackground(100);
    ASSERT_TRUE(waitFor("#ticks >= 3"));
    EXPECT_EQ(eval("first"), "1");
    EXPECT_EQ(eval("third"), "1");
    state_->doStringOnBackgroundThread("timer:freeTimer()", true);
    other = nullptr; // its tear-down makes its own context current, then none
}

TEST_F(TimerTest, ScriptMistakesLogAndTickNothing) {
    struct Case {
        const char* code;
        const char* log;
    };
    const Case cases[] = {
        {"t:startWithFramerate_luaFunction_(0, 'update')", "frame rate 0 is not a positive number"},
        {"t:startWithFramerate_luaFunction_(-5, 'update')", "frame rate -5 is not a positive number"},
        {"t:startWithFramerate_luaFunction_(1/0, 'update')", "frame rate inf is not a positive number"},
        {"t:startWithFramerate_luaFunction_(100, nil)", "no Lua function name given"},
        {"t:startWithFramerate_luaFunction_(100)", "no Lua function name given"},
        {"t:setLuaState_(nil); t:startWithFramerate_luaFunction_(200, 'update')", "no Lua state set"},
        {"t:setLuaState_(luaObjc.class('NSString'):string()); t:startWithFramerate_luaFunction_(200, "
         "'update')",
         "no Lua state set"},
        {"t:freeTimer(); t:freeTimer(); t:stop(); t:stop()", nullptr},
        {"t:fire_(nil); t:fire_(t)", "no Lua state set"},
        {"t:setLuaState_(theState); t:fire_(nil)", "a tick cannot run inside a Lua call"},
    };
    for (const Case& c : cases) {
        CapturedOutput err = captureStderr();
        state_->doStringOnBackgroundThread(
            std::string("ticks = {}; t = luaObjc.class('LKTimer'):new(); t:release(); ") + c.code, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        state_->doStringOnBackgroundThread("t:freeTimer(); t = nil; collectgarbage()", true);
        std::string text = err.text();
        EXPECT_EQ(eval("#ticks"), "0") << c.code;
        if (c.log) {
            EXPECT_EQ(countOf(text, c.log), 1) << c.code << "\n" << text;
        }
        EXPECT_EQ(countOf(text, "Lua Error"), 0) << c.code << "\n" << text;
    }
}

TEST_F(TimerTest, ATimerLeftTickingGoesWithItsThread) {
    startOnBackground(100);
    ASSERT_TRUE(waitFor("#ticks >= 1"));
    Ref<LKTimer> timer = scriptTimer();
    uint32_t scriptHeld = timer->retainCount();
    state_->becomeSingleThreaded();
    state_->thread()->waitUntilFinished();
    // The closed run loop invalidated the timer, which let go of its target.
    EXPECT_FALSE(timer->isTicking());
    EXPECT_LT(timer->retainCount(), scriptHeld);
}

} // namespace
} // namespace lk::test

namespace lk::test {
namespace {

// Notes that the Lua state it lives in was closed.
class CloseNote : public Object {
public:
    static void closed() { wasClosed = true; }
    static inline std::atomic<bool> wasClosed{false};
};

TEST(TimerOnTheMainLoop, HoldsItsStateWhileTickingAndLetsItGoWhenFreed) {
    registerPlayerClasses();
    ClassDef<CloseNote>("CloseNote").classMethod("closed", &CloseNote::closed);
    TempDir dir;
    Ref<LKLuaState> state = LKLuaState::initWithEnginePath(dir.write("engine.lua", R"(
        ticks = 0
        function update(dt) ticks = ticks + 1 end
        local p = newproxy(true)
        getmetatable(p).__gc = function() luaObjc.class('CloseNote'):closed() end
        keep = p
    )"),
                                                           std::nullopt);
    auto timer = lk::make<LKTimer>();
    timer->setLuaState(state);
    timer->startWithFramerateLuaFunction(200, "update");
    auto waitForTicks = [&](int count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::stoi(state->evaluateExpression("ticks")) < count &&
               std::chrono::steady_clock::now() < deadline)
            RunLoop::main().runFor(0.005);
        return std::stoi(state->evaluateExpression("ticks")) >= count;
    };
    ASSERT_TRUE(waitForTicks(2));
    // The host lets go of the state, as a tear-down would, but the timer still ticks into it.
    LKLuaState* watched = state;
    state = nullptr;
    RunLoop::main().runFor(0.03);
    EXPECT_FALSE(CloseNote::wasClosed);
    EXPECT_GT(std::stoi(watched->evaluateExpression("ticks")), 2);
    timer->freeTimer();
    EXPECT_TRUE(CloseNote::wasClosed);
}

} // namespace
} // namespace lk::test
