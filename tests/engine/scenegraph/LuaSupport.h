#pragma once
// Engine states for the module tests, with Lua's assert reporting through gtest.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Engine.h"

namespace lk::test {

// Runs Lua text and fails the test with the Lua message when it raises.
inline void runLua(Engine& engine, const std::string& code) {
    EXPECT_TRUE(engine.run(code)) << engine.lastError();
}

} // namespace lk::test
