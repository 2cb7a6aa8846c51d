#pragma once
// A short traceback of the Lua call stack (the engine opens no debug library,
// so scripts cannot ask for one themselves).
#include <string>

#include "engine/core/lua.hpp"

// "stack traceback:" and one line per level from firstLevel up, each
// "\tfile:line: in function 'name'" (or "in main chunk", or the place the
// function was defined); at most maxLevels lines, then "\t...". Empty when
// there is no such level.
std::string LKTraceback(lua_State* L, int firstLevel, int maxLevels = 12);
