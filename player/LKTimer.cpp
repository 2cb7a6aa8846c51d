#include "player/LKTimer.h"

#include <cmath>

#include "engine/bridge/LKLuaState.h"
#include "platform/runtime/Array.h"
#include "platform/runtime/ClassDef.h"
#include "platform/runtime/Number.h"
#include "platform/threading/Log.h"
#include "player/LKDate.h"

LKTimer::~LKTimer() { freeTimer(); }

void LKTimer::startWithFramerateLuaFunction(double rate, const std::string& name) {
    if (!(rate > 0) || !std::isfinite(rate)) {
        lk::logFormat("LKTimer: frame rate %g is not a positive number; the timer is not started", rate);
        return;
    }
    if (name.empty()) {
        lk::logLine("LKTimer: no Lua function name given; the timer is not started");
        return;
    }
    freeTimer(); // a second start must not leave the first timer ticking too
    stopFlag_.store(false);
    functionName_ = name;
    // The platform timer keeps its target alive until it is invalidated.
    lk::Ref<LKTimer> self(this);
    auto timer = lk::RunLoop::current().scheduleTimer(1.0 / rate, true,
                                                      [self](lk::RunLoopTimer* fired) { self->fire(fired); });
    {
        std::lock_guard lock(mutex_);
        timer_ = std::move(timer);
    }
    currentTime_ = lk::LKDate::getTimeAsFloat();
}

void LKTimer::setLuaState(LKLuaState* state) { luaState_.store(state); }

void LKTimer::stop() { stopFlag_.store(true); }

void LKTimer::fire(lk::Object*) {
    if (stopFlag_.load()) {
        freeTimer();
        return;
    }
    LKLuaState* state = luaState_.load();
    if (!state) {
        if (!reportedNoState_) lk::logLine("LKTimer: no Lua state set; ticks call nothing until one is");
        reportedNoState_ = true;
        return;
    }
    if (state->isLockedByCurrentThread()) {
        // A script calling fire: itself: the tick would lock the state it already holds.
        lk::logLine("LKTimer: a tick cannot run inside a Lua call; not run");
        return;
    }
    lk::AutoreleasePool pool;
    state->makeOpenALContextCurrent();
    newTime_ = lk::LKDate::getTimeAsFloat();
    deltaTime_ = newTime_ - currentTime_;
    currentTime_ = newTime_;
    state->callFunction(functionName_, lk::Array::of(lk::Number::withFloat(deltaTime_)));
}

void LKTimer::freeTimer() {
    lk::Ref<lk::RunLoopTimer> timer;
    {
        std::lock_guard lock(mutex_);
        timer = std::move(timer_);
    }
    // Outside the lock: invalidating releases the timer's hold on this object.
    if (timer) timer->invalidate();
}

bool LKTimer::isTicking() const {
    std::lock_guard lock(mutex_);
    return timer_ && timer_->isValid();
}

void LKTimer::registerClass() {
    lk::ClassDef<LKTimer>("LKTimer")
        .method("startWithFramerate:luaFunction:", &LKTimer::startWithFramerateLuaFunction)
        .method("setLuaState:", &LKTimer::setLuaState)
        .method("stop", &LKTimer::stop)
        .method("fire:", &LKTimer::fire)
        .method("freeTimer", &LKTimer::freeTimer);
}
