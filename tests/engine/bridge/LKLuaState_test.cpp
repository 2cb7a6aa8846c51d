/*
 * Follows an engine state from its start script through use by the host to closing. The states are
 * built from small scripts written to a temporary directory, and the tests then query them through
 * Lua expressions and the host's accessors. Together they fix the order of start-up and what the
 * accessors return when the script is absent or the state is closed.
 */
#include "engine/bridge/LKLuaState.h"

#include "tests/engine/bridge/BridgeTest.h"

namespace lk::test {
namespace {

using LKLuaStateTest = BridgeTest;

TEST_F(LKLuaStateTest, RunsTheEngineScriptBeforeOpeningTheBridge) {
    // The script records what it can see while it runs, so a nil here and a table afterwards prove
    // that the bridge opens later.
    Ref<LKLuaState> state = makeState("bridgeAtTopLevel = type(luaObjc)\n"
                                      "game = {attributes = {displaySize = {width = {_value = 480.7},"
                                      " height = {_value = 320}}}}");
    EXPECT_EQ(eval(state, "bridgeAtTopLevel"), "nil");
    EXPECT_EQ(eval(state, "type(luaObjc)"), "table");
    EXPECT_EQ(eval(state, "type(callbacks.gameDidEnd)"), "function");
    EXPECT_EQ(eval(state, "type(database)"), "nil"); // no save path
    EXPECT_EQ(state->S()->callbackInfo.gameContext, state.get());
    // The fraction is dropped, not rounded: 480.7 gives 480, where rounding would give 481.
    LKSize size = state->intendedDisplaySize();
    EXPECT_EQ(size.width, 480.0);
    EXPECT_EQ(size.height, 320.0);
    Ref<LuaObject> game = state->game();
    ASSERT_TRUE(game);
    EXPECT_TRUE(game->valueForKey("attributes"));
    state->makeOpenALContextCurrent();
}

TEST_F(LKLuaStateTest, MissingEngineScriptStillGivesAUsableState) {
    uint64_t before = LK_ReportedErrorCount();
    CapturedOutput err = captureStderr();
    Ref<LKLuaState> state = LKLuaState::initWithEnginePath(dir_.pathOf("absent.lua"), std::nullopt);
    std::string text = err.text();
    EXPECT_NE(text.find("Lua Error: "), std::string::npos);
    // The error count is compared with its earlier value because other tests may have raised it.
    EXPECT_GT(LK_ReportedErrorCount(), before);
    EXPECT_EQ(eval(state, "type(luaObjc)"), "table");
    EXPECT_EQ(eval(state, "type(string.format)"), "function");
    EXPECT_EQ(eval(state, "type(createTable)"), "function");
    EXPECT_FALSE(state->game());
    EXPECT_EQ(state->targetDisplayResolution(), 0);
}

TEST_F(LKLuaStateTest, CloseTwiceIsHarmless) {
    Ref<LKLuaState> state = makeState("x = 1");
    state->globalObject();
    state->close();
    EXPECT_EQ(state->S(), nullptr);
    EXPECT_EQ(state->state(), nullptr);
    // With both pointers already null, a second close and the accessors below must return empty
    // results instead of touching Lua.
    state->close();
    EXPECT_EQ(state->evaluateExpression("x"), "");
    EXPECT_FALSE(state->game());
    EXPECT_EQ(state->resolutionIndependence(), 0);
}

TEST_F(LKLuaStateTest, ScriptsReachTheStateTheHostHandsThem) {
    Ref<LKLuaState> state = makeState("function setLuaState(s) held = s end");
    state->callFunction("setLuaState", Array::of(state));
    EXPECT_EQ(eval(state, "held:totalMemoryAllocated() > 0"), "true");
    EXPECT_EQ(eval(state, "held:className()"), "LKLuaState");
    // The script's reference to its own state is dropped and collected while that state is still
    // open.
    state->doString("held = nil; collectgarbage('collect')");
}

} // namespace
} // namespace lk::test
