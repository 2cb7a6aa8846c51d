#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/LKAudioContext.h"
#include "engine/core/LKPoolAllocator.h"
#include "tests/support/Capture.h"
#include "tests/support/Engine.h"

namespace {

using lk::test::captureStderr;
using lk::test::countOf;
using lk::test::Engine;

uint64_t poolBytesInUse(LK_State* state) {
    uint64_t used = 0;
    LKPoolAllocatorGetSize(state->poolAllocator, &used, nullptr, nullptr);
    return used;
}

TEST(EngineState, OnlyFlagOnePutsTheHeapIntoThePools) {
    for (int flag : {0, 1, 2}) {
        Engine engine("t = {} for i = 1, 10000 do t[i] = {i} end", flag);
        EXPECT_EQ(engine.number("#t"), 10000) << flag;
        if (flag == 1) {
            EXPECT_GT(poolBytesInUse(engine.state()), 10000u * 32);
            EXPECT_GT(LK_TotalBytesUsed(engine.state()), 3700000u);
        } else {
            EXPECT_EQ(poolBytesInUse(engine.state()), 0u) << flag;
            EXPECT_EQ(LK_TotalBytesUsed(engine.state()), 3700000u) << flag;
        }
    }
}

TEST(EngineState, OpensTheStandardLibrariesButNotDebug) {
    Engine engine;
    EXPECT_EQ(
        engine.eval("type(package) .. type(os) .. type(table) .. type(io) .. type(string) .. type(math)"),
        "tabletabletabletabletabletable");
    EXPECT_EQ(engine.eval("debug"), "nil");
    EXPECT_EQ(engine.eval("type(createTable) .. type(createTableT) .. type(typeCode)"),
              "functionfunctionfunction");
    EXPECT_EQ(engine.eval("type(callbacks.gameDidEnd)"), "function");
    EXPECT_EQ(engine.eval("database"), "nil") << "no save path, no store";
    EXPECT_EQ(engine.state()->database, nullptr);
    EXPECT_EQ(LKAudioContextCurrent(), engine.state()->audioContext);
}

TEST(EngineState, ScriptFailuresAreReportedOnceAndTheStateStaysUsable) {
    struct Case {
        const char* name;
        std::string script;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"syntax error", "x = = 1", ":1: unexpected symbol near '='"},
        {"runtime error", "local t = nil\nt.x = 1", ":2: attempt to index local 't' (a nil value)"},
        {"error object", "error({})", nullptr},
    };
    for (const Case& c : cases) {
        auto err = captureStderr();
        Engine engine(c.script);
        std::string text = err.text();
        if (c.message) {
            EXPECT_EQ(countOf(text, "Lua Error: "), 1) << c.name << ": " << text;
            EXPECT_NE(text.find("engine.lua"), std::string::npos) << c.name;
            EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
        } else {
            EXPECT_EQ(text, "") << c.name;
        }
        EXPECT_EQ(lua_gettop(engine.L()), 0) << c.name << ": the stack is emptied";
        EXPECT_TRUE(engine.run("callbacks.gameDidEnd()")) << c.name;
    }
}

TEST(EngineState, MissingEngineScriptIsReported) {
    auto err = captureStderr();
    LK_State* state = LK_NewState(0);
    LK_Init(state, "/nonexistent/engine64.luo", nullptr);
    EXPECT_EQ(err.text(), "Lua Error: cannot open /nonexistent/engine64.luo: No such file or directory\n");
    LK_DestroyState(state);
}

TEST(EngineState, RunsACompiledChunk) {
    lk::test::TempDir dir;
    std::string source = dir.write("engine.lua", "answer = 0.1 * 3");
    std::string chunk = dir.pathOf("engine64.luo");
    std::string command = std::string(LK_BIN_DIR) + "/luac -o " + chunk + " " + source;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string bytes = lk::test::readFile(chunk);
    const unsigned char header[] = {0x1b, 0x4c, 0x75, 0x61, 0x51, 0x00, 0x01, 0x04, 0x08, 0x04, 0x04, 0x00};
    ASSERT_GE(bytes.size(), sizeof header);
    EXPECT_EQ(bytes.substr(0, sizeof header),
              std::string(reinterpret_cast<const char*>(header), sizeof header));

    LK_State* state = LK_NewState(0);
    LK_Init(state, chunk.c_str(), nullptr);
    lua_getglobal(state->lua, "answer");
    EXPECT_EQ(lua_tonumber(state->lua, -1), 0.1f * 3);
    LK_DestroyState(state);
}

TEST(EngineState, NumbersAreSinglePrecision) {
    Engine engine;
    EXPECT_EQ(engine.eval("16777217"), "1.67772e+07");
    EXPECT_EQ(engine.eval("0.1"), "0.1");
    EXPECT_EQ(engine.eval("16777216 + 1 == 16777216"), "true");
    EXPECT_EQ(engine.eval("tonumber('2.5') * 2"), "5");
    EXPECT_EQ(engine.eval("7 % 3 .. ' ' .. -7 % 3 .. ' ' .. 2^0.5"), "1 2 1.41421");
}

struct Recorder {
    std::vector<std::string> calls;
    void* context = nullptr;
};

Recorder* recorder(void* context) { return static_cast<Recorder*>(context); }

TEST(Callbacks, EachCallsItsHostFunctionWithTheGameContext) {
    Engine engine;
    Recorder rec;
    LKCallbackInfo& info = engine.state()->callbackInfo;
    info.gameContext = &rec;
    info.loadingWillStart = [](void* c) { recorder(c)->calls.push_back("start"); };
    info.loadingWillEnd = [](void* c) { recorder(c)->calls.push_back("end"); };
    info.gameDidEnd = [](void* c) { recorder(c)->calls.push_back("game"); };
    ASSERT_TRUE(engine.run("assert(select('#', callbacks.loadingWillStart(1, 2)) == 0)"
                           "callbacks.loadingWillEnd() callbacks.gameDidEnd()"));
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"start", "end", "game"}));
}

TEST(Callbacks, UnsetCallbacksDoNothing) {
    Engine engine;
    EXPECT_TRUE(engine.run("assert(select('#', callbacks.gameDidEnd()) == 0)"
                           "assert(select('#', callbacks.loadingWillStart()) == 0)"
                           "assert(select('#', callbacks.callExternalFunction('x', 1)) == 0)"))
        << engine.lastError();
}

int pushSumAndText(void* context, lua_State* L) {
    *static_cast<lua_State**>(context) = L;
    lua_Number sum = lua_tonumber(L, 1) + lua_tonumber(L, 2);
    lua_pushnumber(L, sum);
    lua_pushstring(L, "two");
    return 2;
}

TEST(Callbacks, ExternalFunctionResultsReachTheCaller) {
    Engine engine;
    lua_State* seen = nullptr;
    engine.state()->callbackInfo.callExternalFunction = pushSumAndText;
    engine.state()->callbackInfo.externalFunctionContext = &seen;
    ASSERT_TRUE(engine.run("a, b = callbacks.callExternalFunction(2, 3)"));
    EXPECT_EQ(engine.eval("a .. ' ' .. b"), "5 two");
    EXPECT_EQ(seen, engine.L());
}

TEST(Callbacks, ExternalFunctionFromACoroutineUsesTheCoroutineStack) {
    Engine engine;
    lua_State* seen = nullptr;
    engine.state()->callbackInfo.callExternalFunction = pushSumAndText;
    engine.state()->callbackInfo.externalFunctionContext = &seen;
    ASSERT_TRUE(engine.run("co = coroutine.create(function(x, y)"
                           "  local a, b = callbacks.callExternalFunction(x, y)"
                           "  coroutine.yield(a, b) end)"
                           "ok, a, b = coroutine.resume(co, 4, 6)"))
        << engine.lastError();
    EXPECT_EQ(engine.eval("tostring(ok) .. ' ' .. a .. ' ' .. b"), "true 10 two");
    EXPECT_NE(seen, engine.L());
    EXPECT_NE(seen, nullptr);
}

const char* projectScript = R"(
calls = {}
Project = {}
function Project:new()
  table.insert(calls, "new")
  if failNew then error("no project") end
  return setmetatable({}, {__index = Project})
end
function Project:load(path)
  table.insert(calls, "load " .. path .. " " .. tostring(self == project))
end
)";

TEST(LoadGame, CreatesAndLoadsTheProject) {
    Engine engine(projectScript);
    int top = lua_gettop(engine.L()); // LK_Init leaves the callbacks table there
    EXPECT_EQ(LK_LoadGame(engine.state(), "/games/demo.gameproj"), 0);
    EXPECT_EQ(engine.eval("table.concat(calls, ', ')"), "new, load /games/demo.gameproj true");
    EXPECT_EQ(lua_gettop(engine.L()), top);
}

TEST(LoadGame, FailuresAreReportedAndStopTheLoad) {
    struct Case {
        const char* name;
        const char* setup;
        const char* message;
        const char* calls;
    };
    const Case cases[] = {
        {"new raises", "failNew = true", "no project", "new"},
        {"no Project", "Project = nil", "attempt to index a nil value", ""},
        {"no load", "Project.load = nil", "attempt to call a nil value", "new"},
    };
    for (const Case& c : cases) {
        Engine engine(projectScript);
        ASSERT_TRUE(engine.run(c.setup));
        auto err = captureStderr();
        EXPECT_EQ(LK_LoadGame(engine.state(), "p"), 0);
        std::string text = err.text();
        EXPECT_EQ(countOf(text, "Lua Error: "), 1) << c.name << ": " << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
        EXPECT_EQ(engine.eval("table.concat(calls, ', ')"), c.calls) << c.name;
        EXPECT_EQ(lua_gettop(engine.L()), 0) << c.name;
    }
}

TEST(ReportError, PrintsTextAndEmptiesTheStack) {
    Engine engine;
    lua_State* L = engine.L();
    struct Case {
        void (*push)(lua_State*);
        const char* printed;
    };
    const Case cases[] = {
        {[](lua_State* L) { lua_pushstring(L, "boom"); }, "Lua Error: boom\n"},
        {[](lua_State* L) { lua_pushnumber(L, 2.5); }, "Lua Error: 2.5\n"},
        {[](lua_State* L) { lua_newtable(L); }, ""},
        {[](lua_State* L) { lua_pushnil(L); }, ""},
    };
    for (const Case& c : cases) {
        lua_pushinteger(L, 1);
        lua_pushinteger(L, 2);
        c.push(L);
        auto err = captureStderr();
        LK_Report_Error(engine.state());
        EXPECT_EQ(err.text(), c.printed);
        EXPECT_EQ(lua_gettop(L), 0);
    }
}

} // namespace
