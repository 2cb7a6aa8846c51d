#pragma once
// An engine-bound Lua state with the player's classes, running its background
// thread, and a wait on Lua conditions.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/bridge/LKLuaState.h"
#include "platform/runtime/Array.h"
#include "player/classes/PlayerClasses.h"
#include "tests/support/TempDir.h"

namespace lk::test {

class PlayerStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerPlayerClasses(); }

    // A multi-threaded state whose script is given the state object through setLuaState.
    void start(const std::string& script) {
        state_ = LKLuaState::initWithEnginePath(
            dir_.write("engine.lua", "function setLuaState(s) theState = s end\n" + script), std::nullopt);
        state_->becomeMultiThreaded();
        state_->callFunction("setLuaState", Array::of(state_.get()));
    }

    void TearDown() override {
        if (!state_) return;
        // The script lets go of the state object, as at the player's tear-down.
        state_->callFunction("setLuaState", nullptr);
        state_->collectGarbage();
        state_->becomeSingleThreaded();
        state_->thread()->waitUntilFinished();
    }

    std::string eval(const std::string& expression) { return state_->evaluateExpression(expression); }
    double number(const std::string& expression) { return std::stod(eval(expression)); }

    // Polls a Lua condition until it holds or seconds pass.
    bool waitFor(const std::string& condition, double seconds = 5) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (eval(condition) != "true") {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    TempDir dir_;
    Ref<LKLuaState> state_;
};

} // namespace lk::test
