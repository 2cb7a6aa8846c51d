#pragma once
// The numeric type codes shared by luaObjc calls and external functions:
// "i" and "I" (Lua number truncated to 32 bits), "d" and "f".
#include "engine/core/lua.hpp"
#include "platform/runtime/Invocation.h"

// Sets argument index from Lua position when its type code is numeric; false otherwise.
bool LKSetNumericArgument(lua_State* L, int position, lk::Invocation& invocation, std::size_t index);
// Pushes the result when its type code is numeric and returns 1; 0 otherwise.
int LKPushNumericResult(lua_State* L, const lk::Invocation& invocation);
