/*
 * Drives one engine state with Lua text. The constructor stores the script in the temporary folder
 * and initialises the state from that file. After that run(), eval() and number() each compile a
 * chunk, call it in protected mode and set the Lua stack back to its earlier height, whether or
 * not the chunk failed.
 */
#include "tests/support/Engine.h"

namespace lk::test {

Engine::Engine(const std::string& script, int flag, const char* savePath) : state_(LK_NewState(flag)) {
    std::string path = dir_.write("engine.lua", script);
    LK_Init(state_, path.c_str(), savePath);
}

Engine::~Engine() { LK_DestroyState(state_); }

bool Engine::run(const std::string& code) {
    lua_State* L = state_->lua;
    int top = lua_gettop(L);
    bool ok = luaL_loadbuffer(L, code.data(), code.size(), "test") == 0 && lua_pcall(L, 0, 0, 0) == 0;
    // An error value can be a table or nil, which has no text of its own.
    lastError_ = ok ? "" : (lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object)");
    lua_settop(L, top);
    return ok;
}

std::string Engine::eval(const std::string& expression) {
    lua_State* L = state_->lua;
    int top = lua_gettop(L);
    std::string code = "return tostring(" + expression + ")";
    std::string result;
    if (luaL_loadbuffer(L, code.data(), code.size(), "test") == 0 && lua_pcall(L, 0, 1, 0) == 0) {
        result = lua_tostring(L, -1);
    } else {
        result = std::string("error: ") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
    }
    lua_settop(L, top);
    return result;
}

double Engine::number(const std::string& expression) {
    lua_State* L = state_->lua;
    int top = lua_gettop(L);
    std::string code = "return " + expression;
    // Stays 0 when the expression does not compile or raises an error.
    double value = 0;
    if (luaL_loadbuffer(L, code.data(), code.size(), "test") == 0 && lua_pcall(L, 0, 1, 0) == 0) {
        value = lua_tonumber(L, -1);
    }
    lua_settop(L, top);
    return value;
}

} // namespace lk::test
