#pragma once
// An engine state for tests: initialised with an engine script given as text,
// then driven by running more Lua text in it.
#include <string>

#include "engine/core/LKState.h"
#include "tests/support/TempDir.h"

namespace lk::test {

class Engine {
public:
    // Creates the state with LK_NewState(flag) and runs LK_Init on script.
    explicit Engine(const std::string& script = "", int flag = 0, const char* savePath = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    LK_State* state() const { return state_; }
    lua_State* L() const { return state_->lua; }

    // Runs Lua text; on failure returns false and puts the message in lastError().
    bool run(const std::string& code);
    const std::string& lastError() const { return lastError_; }
    // Evaluates a Lua expression and returns it through tostring().
    std::string eval(const std::string& expression);
    double number(const std::string& expression);

    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    LK_State* state_;
    std::string lastError_;
};

} // namespace lk::test
