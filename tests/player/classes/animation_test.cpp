#include <mutex>
#include <vector>

#include "engine/bridge/luaObjc.h"
#include "platform/animation/Animation.h"
#include "platform/runtime/ClassDef.h"
#include "player/classes/LKKeyedAnimation.h"
#include "tests/support/Capture.h"
#include "tests/support/PlayerState.h"

namespace lk::test {
namespace {

// A target with a numeric key and a delegate: notes every value set, on which thread, and each end.
class AnimationRecorder : public Object {
public:
    void setLevel(float value) {
        std::lock_guard lock(mutex);
        levels.push_back(value);
        onStartingThread.push_back(std::this_thread::get_id() == startingThread);
    }
    float level() {
        std::lock_guard lock(mutex);
        return levels.empty() ? 0 : levels.back();
    }
    void noteStartingThread() { startingThread = std::this_thread::get_id(); }
    void animationDidEnd(Object* animation) {
        lastAnimation = animation;
        ++ends;
    }
    void animationDidStop(Object* animation) {
        lastAnimation = animation;
        ++stops;
    }

    std::mutex mutex;
    std::vector<float> levels;
    std::vector<bool> onStartingThread;
    std::thread::id startingThread;
    std::atomic<int> ends{0};
    std::atomic<int> stops{0};
    Object* lastAnimation = nullptr;
};

const char* const animationScript = R"(
    function newRecorder() local r = luaObjc.class('AnimationRecorder'):new(); r:release(); return r end
    function newKeyed(duration, target, key)
        local a = luaObjc.class('LKKeyedAnimation'):alloc():initWithDuration_animationCurve_target_key_(
            duration, 3, target, key)
        a:release()
        return a
    end
)";

class AnimationTest : public PlayerStateTest {
protected:
    void SetUp() override {
        static std::once_flag once;
        std::call_once(once, [] {
            ClassDef<AnimationRecorder>("AnimationRecorder")
                .method("setLevel:", &AnimationRecorder::setLevel)
                .method("level", &AnimationRecorder::level)
                .method("noteStartingThread", &AnimationRecorder::noteStartingThread)
                .method("animationDidEnd:", &AnimationRecorder::animationDidEnd)
                .method("animationDidStop:", &AnimationRecorder::animationDidStop);
        });
        start(animationScript);
        state_->doString("rec = newRecorder()");
        recorder_ = Ref<AnimationRecorder>(dynamic_cast<AnimationRecorder*>(global("rec")));
        ASSERT_NE(recorder_, nullptr);
    }
    Object* global(const char* name) {
        state_->lockState();
        lua_State* L = state_->state();
        lua_getglobal(L, name);
        Object* object = luaObjc_getid(L, -1);
        lua_pop(L, 1);
        state_->unlockState();
        return object;
    }
    std::vector<float> levels() {
        std::lock_guard lock(recorder_->mutex);
        return recorder_->levels;
    }
    // The values rise from start to end, the last one exactly the end.
    static void expectRiseTo(const std::vector<float>& values, float start, float end) {
        ASSERT_FALSE(values.empty());
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_GE(values[i], start) << i;
            EXPECT_LE(values[i], end) << i;
            if (i > 0) {
                EXPECT_GE(values[i], values[i - 1]) << i;
            }
        }
        EXPECT_EQ(values.back(), end);
    }

    Ref<AnimationRecorder> recorder_;
};

TEST_F(AnimationTest, ProgressBecomesAValueSetOnTheTargetByKey) {
    state_->doString("d = luaObjc.class('NSMutableDictionary'):dictionary()"
                     " a = newKeyed(1, d, 'alpha') a:setStartValue_(10) a:setEndValue_(20)");
    const std::pair<const char*, const char*> cases[] = {
        {"0.5", "15"}, {"1", "20"}, {"0", "10"}, {"0.25", "12.5"}};
    for (const auto& [progress, value] : cases) {
        state_->doString(std::string("a:setCurrentProgress_(") + progress + ")");
        EXPECT_EQ(eval("d:valueForKey_('alpha')"), value) << progress;
        EXPECT_EQ(eval("a:currentProgress()"), progress);
    }
    // Defaults of a fresh animation, and a target without the key or without a target at all.
    EXPECT_EQ(eval("newKeyed(1, d, 'beta'):startValue()"), "0");
    EXPECT_EQ(eval("newKeyed(1, d, 'beta'):endValue()"), "1");
    state_->doString("newKeyed(1, rec, 'noSuchKey'):setCurrentProgress_(0.5)"
                     " newKeyed(1, nil, 'level'):setCurrentProgress_(0.5)"
                     " newKeyed(1, rec, nil):setCurrentProgress_(0.5)");
    EXPECT_TRUE(levels().empty());
    state_->doString("newKeyed(1, rec, 'level'):setCurrentProgress_(0.5)");
    EXPECT_EQ(levels(), std::vector<float>{0.5f});
}

TEST_F(AnimationTest, ABlockingRunSetsRisingValuesThenTellsTheDelegate) {
    state_->doString("a = newKeyed(0.1, rec, 'level') a:setStartValue_(10) a:setEndValue_(20)"
                     " a:setFrameRate_(100) a:setDelegate_(rec) a:startAnimation()"
                     " afterStart = a:currentProgress()");
    // Blocking is the default: the run was over when startAnimation returned.
    EXPECT_EQ(eval("afterStart"), "1");
    std::vector<float> values = levels();
    expectRiseTo(values, 10, 20);
    EXPECT_GE(values.size(), 3u);
    EXPECT_EQ(recorder_->ends.load(), 1);
    EXPECT_EQ(recorder_->stops.load(), 0);
    EXPECT_EQ(recorder_->lastAnimation, global("a"));

    // A second start begins again from 0.
    std::size_t firstRun = values.size();
    state_->doString("a:setEndValue_(30) a:startAnimation()");
    values = levels();
    expectRiseTo(std::vector<float>(values.begin() + static_cast<long>(firstRun), values.end()), 10, 30);
    EXPECT_EQ(recorder_->ends.load(), 2);
}

TEST_F(AnimationTest, NonblockingRunsOnTheStartingThreadsRunLoop) {
    for (const char* mode : {"1", "2"}) {
        recorder_->ends = 0;
        state_->doStringOnBackgroundThread(
            std::string("rec:noteStartingThread() a = newKeyed(0.1, rec, 'level') a:setEndValue_(5)"
                        " a:setDelegate_(rec) a:setAnimationBlockingMode_(") +
                mode + ") a:startAnimation() afterStart = a:currentProgress() a = nil",
            true);
        EXPECT_EQ(eval("afterStart"), "0") << mode; // started, not run
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (recorder_->ends == 0 && std::chrono::steady_clock::now() < deadline) {
            state_->collectGarbage(); // the script let go of it: the run keeps it alive
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(recorder_->ends.load(), 1) << mode;
        expectRiseTo(levels(), 0, 5);
        std::lock_guard lock(recorder_->mutex);
        for (bool onStarting : recorder_->onStartingThread) EXPECT_TRUE(onStarting) << mode;
        recorder_->levels.clear();
        recorder_->onStartingThread.clear();
    }
}

TEST_F(AnimationTest, StoppingEndsTheRunWhereItIs) {
    state_->doStringOnBackgroundThread("a = newKeyed(10, rec, 'level') a:setDelegate_(rec)"
                                       " a:setAnimationBlockingMode_(1) a:startAnimation()",
                                       true);
    auto* animation = dynamic_cast<Animation*>(global("a"));
    ASSERT_NE(animation, nullptr);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (levels().size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(animation->isAnimating());
    animation->stopAnimation(); // from another thread than the run's
    EXPECT_FALSE(animation->isAnimating());
    std::size_t count = levels().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(levels().size(), count);
    EXPECT_LT(animation->currentProgress(), 0.5f);
    EXPECT_EQ(recorder_->stops.load(), 1);
    EXPECT_EQ(recorder_->ends.load(), 0);
    state_->doString("a:stopAnimation()"); // not running: nothing
    EXPECT_EQ(recorder_->stops.load(), 1);
}

TEST_F(AnimationTest, TheSelectorsScriptsUseAndTheirDefaults) {
    state_->doString("p = luaObjc.class('NSAnimation'):alloc():init() p:release()");
    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"p:duration()", "0.5"},
        {"p:frameRate()", "60"},
        {"p:animationBlockingMode()", "0"},
        {"p:animationCurve()", "0"},
        {"p:currentProgress()", "0"},
        {"p:delegate()", "nil"},
        {"(function() p:setDuration_(2.5) return p:duration() end)()", "2.5"},
        {"(function() p:setFrameRate_(30) return p:frameRate() end)()", "30"},
        {"(function() p:setAnimationBlockingMode_(1) return p:animationBlockingMode() end)()", "1"},
        {"(function() p:setAnimationCurve_(3) return p:animationCurve() end)()", "3"},
        {"(function() p:setDelegate_(rec) return p:delegate() == nil end)()", "false"},
        {"(function() p:setCurrentProgress_(2) return p:currentProgress() end)()", "1"},
        {"(function() p:setCurrentProgress_(-1) return p:currentProgress() end)()", "0"},
        {"(function() local q = luaObjc.class('NSAnimation'):alloc():initWithDuration_animationCurve_(0.25, "
         "2)"
         " q:release() return q:duration() + q:animationCurve() end)()",
         "2.25"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
    // The keyed animation inherits them all.
    for (const char* name : {"startAnimation", "stopAnimation", "isAnimating", "setDuration:",
                             "setFrameRate:", "setAnimationBlockingMode:", "currentProgress", "setDelegate:"})
        EXPECT_TRUE(Class::named("LKKeyedAnimation")->instancesRespondToSelector(Selector::named(name)))
            << name;

    // The value through each curve at a quarter of the way.
    const std::pair<int, float> curves[] = {{0, 0.15625f}, {1, 0.0625f}, {2, 0.4375f}, {3, 0.25f}};
    for (const auto& [curve, value] : curves) {
        state_->doString("p:setAnimationCurve_(" + std::to_string(curve) + ") p:setCurrentProgress_(0.25)");
        EXPECT_FLOAT_EQ(static_cast<float>(number("p:currentValue()")), value) << curve;
    }

    // Values no animation can have are refused with a line each and change nothing.
    CapturedOutput err = captureStderr();
    state_->doString(
        "p:setDuration_(-1) p:setFrameRate_(-2) p:setAnimationCurve_(7) p:setAnimationBlockingMode_(9)");
    std::string text = err.text();
    EXPECT_EQ(countOf(text, "NSAnimation: duration -1 is not a number of seconds"), 1) << text;
    EXPECT_EQ(countOf(text, "NSAnimation: frame rate -2 is not"), 1) << text;
    EXPECT_EQ(countOf(text, "NSAnimation: there is no animation curve 7"), 1) << text;
    EXPECT_EQ(countOf(text, "NSAnimation: there is no blocking mode 9"), 1) << text;
    EXPECT_EQ(eval("p:duration()"), "2.5");
    EXPECT_EQ(eval("p:animationBlockingMode()"), "1");
}

TEST_F(AnimationTest, AnAnimationSettingItsOwnProgressStopsWithALine) {
    CapturedOutput err = captureStderr();
    state_->doString("local c = luaObjc.class('LKKeyedAnimation'):alloc()"
                     " c:initWithDuration_animationCurve_target_key_(1, 0, c, 'currentProgress')"
                     " c:setCurrentProgress_(0.5)"
                     " c:initWithDuration_animationCurve_target_key_(1, 0, nil, 'currentProgress')"
                     " c:release()");
    EXPECT_EQ(countOf(err.text(), "animations set each other's values 8 deep; currentProgress is not set"),
              1);
}

TEST_F(AnimationTest, AZeroDurationEndsAtTheFirstFrame) {
    state_->doString("a = newKeyed(0, rec, 'level') a:setStartValue_(3) a:setEndValue_(4)"
                     " a:setDelegate_(rec) a:startAnimation()");
    EXPECT_EQ(levels(), std::vector<float>{4.0f});
    EXPECT_EQ(recorder_->ends.load(), 1);
}

} // namespace
} // namespace lk::test
