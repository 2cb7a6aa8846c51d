/*
 * Runs one Lua chunk and reads its global back.
 */
#include <gtest/gtest.h>

#include "tests/support/Engine.h"

TEST(EngineSmoke, RunsLua) {
    lk::test::Engine engine("x = 1 + 1");
    EXPECT_EQ(engine.number("x"), 2);
}
