#include "player/app/LKTimer.h"

#include <cmath>

#include "engine/audio/LKAudioContext.h"
#include "engine/bridge/LKLuaState.h"
#include "platform/media/LoopbackDevice.h"
#include "platform/runtime/Array.h"
#include "platform/runtime/ClassDef.h"
#include "platform/runtime/Number.h"
#include "platform/threading/Log.h"
#include "platform/threading/ProcessClock.h"
#include "player/app/LKTickSession.h"
#include "player/classes/LKDate.h"

namespace {
std::atomic<double> latestStartedInterval{1.0 / 60};
// The timer started last: its ticks move virtual time and count as the session's ticks.
std::atomic<LKTimer*> drivingTimer{nullptr};
// Back to back: as soon as the run loop has run what is queued.
constexpr double backToBackInterval = 0;
} // namespace

LKTimer::~LKTimer() { freeTimer(); }

double LKTimer::latestInterval() { return latestStartedInterval.load(); }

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
    latestStartedInterval.store(1.0 / rate);
    interval_ = 1.0 / rate;
    const lk::TickSession& session = lk::TickSession::shared();
    double scheduled = session.fixedStep() && !session.paced() ? backToBackInterval : interval_;
    // The platform timer keeps its target (and the state it calls) alive until it is invalidated.
    auto ticking = std::make_shared<Ticking>(Ticking{lk::Ref<LKTimer>(this), nullptr});
    lk::Ref<lk::RunLoopTimer> timer =
        lk::RunLoop::current().scheduleTimer(scheduled, true, [ticking](lk::RunLoopTimer*) {
            LKTimer* self = ticking->timer;
            self->tick(self->stateOf(*ticking));
        });
    {
        std::lock_guard lock(mutex_);
        ticking->state = lk::Ref<LKLuaState>(luaState_);
        ticking_ = ticking;
        timer_ = std::move(timer);
    }
    drivingTimer.store(this);
    currentTime_ = lk::LKDate::getTimeAsFloat();
}

void LKTimer::setLuaState(LKLuaState* state) {
    lk::Ref<LKLuaState> held(state);
    std::lock_guard lock(mutex_);
    luaState_ = state;
    if (auto ticking = ticking_.lock()) std::swap(ticking->state, held);
    // The state held before is released after the lock.
}

lk::Ref<LKLuaState> LKTimer::stateOf(const Ticking& ticking) const {
    std::lock_guard lock(mutex_);
    return ticking.state;
}

lk::Ref<LKLuaState> LKTimer::currentState() const {
    std::lock_guard lock(mutex_);
    if (auto ticking = ticking_.lock()) return ticking->state;
    return lk::Ref<LKLuaState>(luaState_);
}

void LKTimer::stop() { stopFlag_.store(true); }

void LKTimer::fire(lk::Object*) { tick(currentState()); }

void LKTimer::tick(lk::Ref<LKLuaState> state) {
    if (stopFlag_.load()) {
        freeTimer();
        return;
    }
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
    lk::TickSession& session = lk::TickSession::shared();
    bool drives = drivingTimer.load() == this;
    // Ticks past a session's end would run while the player quits.
    if (drives && session.ended()) return;
    if (session.fixedStep() && drives) lk::advanceVirtualProcessClock(interval_);
    newTime_ = lk::LKDate::getTimeAsFloat();
    deltaTime_ = session.fixedStep() ? static_cast<float>(interval_) : newTime_ - currentTime_;
    currentTime_ = newTime_;
    if (drives) session.beginTick();
    state->callFunction(functionName_, lk::Array::of(lk::Number::withFloat(deltaTime_)));
    // The sound of exactly the tick's time, after what the tick started.
    if (session.fixedStep() && drives)
        lk::media::renderLoopbackUntil(LKAudioSharedDevice("LKTimer: loopback"), lk::virtualProcessSeconds());
    if (drives) session.endTick();
}

void LKTimer::freeTimer() {
    lk::Ref<lk::RunLoopTimer> timer;
    {
        std::lock_guard lock(mutex_);
        timer = std::move(timer_);
        ticking_.reset();
    }
    LKTimer* self = this;
    drivingTimer.compare_exchange_strong(self, nullptr);
    // Outside the lock: invalidating releases the timer's hold on this object and its state.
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
