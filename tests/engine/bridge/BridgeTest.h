#pragma once
// Engine states for bridge tests, and a host class that scripts reach by name.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/bridge/LKLuaState.h"
#include "engine/bridge/LuaObject.h"
#include "platform/runtime/Array.h"
#include "platform/runtime/Number.h"
#include "platform/runtime/String.h"
#include "tests/support/Capture.h"
#include "tests/support/TempDir.h"

namespace lk::test {

// Registered as "Probe": one method per type code, and notes of what it was given.
class Probe : public Object {
public:
    int32_t twice(int32_t value) { return value * 2; }
    uint32_t plusOne(uint32_t value) { return value + 1; }
    double half(double value) { return value / 2; }
    float third(float value) { return value / 3; }
    bool truth() { return true; }
    int32_t withPointer(void* pointer, int32_t value) {
        lastPointer = pointer;
        return value;
    }
    Ref<Object> echo(Object* object) {
        lastObject = object;
        return Ref<Object>(object);
    }
    Class* classOf(Class* cls) {
        lastClass = cls;
        return cls;
    }
    Ref<Array> pair(Object* a, Object* b) { return Array::of(a, b); }

    static Probe* shared();
    static void noteThread();
    static std::atomic<std::thread::id> lastThread;

    void* lastPointer = reinterpret_cast<void*>(1);
    Ref<Object> lastObject;
    Class* lastClass = reinterpret_cast<Class*>(1);
};

void registerTestClasses();

// An engine state whose engine script is script.
class BridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerTestClasses(); }
    Ref<LKLuaState> makeState(const std::string& script, const char* name = "engine.lua") {
        return LKLuaState::initWithEnginePath(dir_.write(name, script), std::nullopt);
    }
    // Runs Lua in the state and returns tostring() of expression.
    static std::string eval(LuaState* state, const std::string& expression) {
        return state->evaluateExpression(expression);
    }

    TempDir dir_;
};

} // namespace lk::test
