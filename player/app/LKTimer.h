#pragma once
// The frame clock scripts start by name: a repeating timer on the starting
// thread's run loop that calls a global Lua function with the seconds since its
// previous tick.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/runtime/Object.h"
#include "platform/threading/RunLoop.h"

class LKLuaState;

class LKTimer : public lk::Object {
public:
    ~LKTimer() override;

    // Ticks rate times a second on the calling thread's run loop, calling the global
    // function named name. A timer already running is freed first.
    void startWithFramerateLuaFunction(double rate, const std::string& name);
    // The state the ticks call into. Not owned while idle; the platform timer holds it
    // while it ticks, so that a tick never reaches a state that has gone.
    void setLuaState(LKLuaState* state);
    // Safe from any thread: the next tick frees the timer and calls nothing.
    void stop();
    // One tick.
    void fire(lk::Object* timer);
    // Removes the platform timer at once.
    void freeTimer();

    bool isTicking() const;
    const std::string& functionName() const { return functionName_; }
    float deltaTime() const { return deltaTime_; }

    // The interval of the timer started last by any script, in seconds (1/60 before any).
    static double latestInterval();

    // Registers LKTimer with the runtime.
    static void registerClass();

private:
    // What the platform timer holds while it ticks; it goes with the timer's callback.
    struct Ticking {
        lk::Ref<LKTimer> timer;
        lk::Ref<LKLuaState> state; // guarded by the timer's mutex_
    };

    void tick(lk::Ref<LKLuaState> state);
    lk::Ref<LKLuaState> stateOf(const Ticking& ticking) const;
    // The state a tick would call now: the ticking timer's, else the one set.
    lk::Ref<LKLuaState> currentState() const;

    mutable std::mutex mutex_; // guards timer_, ticking_ and the state of the Ticking record
    lk::Ref<lk::RunLoopTimer> timer_;
    std::weak_ptr<Ticking> ticking_;
    std::atomic<bool> stopFlag_{false};
    std::string functionName_;
    LKLuaState* luaState_ = nullptr; // guarded by mutex_
    double interval_ = 1.0 / 60;
    float newTime_ = 0;
    float currentTime_ = 0;
    float deltaTime_ = 0;
    bool reportedNoState_ = false;
};
