#pragma once
// The boundary between Lua and host code: no C++ exception may unwind through Lua's
// frames, and no Lua error may jump over a live C++ object.
#include <exception>

#include "engine/core/lua.hpp"

// Runs work, which calls into host code. When it throws, the exception's text is
// left on top of L's stack and false is returned: the caller then raises it with
// lua_error, from a frame that holds no C++ object needing destruction.
template <class Work> bool LKRunHostCall(lua_State* L, Work&& work) {
    try {
        work();
        return true;
    } catch (const std::exception& exception) {
        lua_pushstring(L, exception.what());
    } catch (...) {
        lua_pushstring(L, "unknown host exception");
    }
    return false;
}
