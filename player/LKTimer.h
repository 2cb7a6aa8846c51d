#pragma once
// The frame clock scripts start by name: a repeating timer on the starting
// thread's run loop that calls a global Lua function with the seconds since its
// previous tick.
#include <atomic>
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
    // The state the ticks call into; not owned (the thread the ticks run on keeps it alive).
    void setLuaState(LKLuaState* state);
    LKLuaState* luaState() const { return luaState_.load(); }
    // Safe from any thread: the next tick frees the timer and calls nothing.
    void stop();
    // One tick.
    void fire(lk::Object* timer);
    // Removes the platform timer at once.
    void freeTimer();

    bool isTicking() const;
    const std::string& functionName() const { return functionName_; }
    float deltaTime() const { return deltaTime_; }

    // Registers LKTimer with the runtime.
    static void registerClass();

private:
    mutable std::mutex mutex_; // guards timer_
    lk::Ref<lk::RunLoopTimer> timer_;
    std::atomic<bool> stopFlag_{false};
    std::string functionName_;
    std::atomic<LKLuaState*> luaState_{nullptr};
    float newTime_ = 0;
    float currentTime_ = 0;
    float deltaTime_ = 0;
    bool reportedNoState_ = false;
};
