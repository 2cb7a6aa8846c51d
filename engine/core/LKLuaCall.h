#pragma once
// Field access that cannot raise outside a protected call.
#include "engine/core/lua.hpp"

// Pushes t[key] for the value t at index. When indexing raises (t is nil, or a
// metamethod fails) the error value is pushed instead and false is returned.
bool LKGetFieldProtected(lua_State* L, int index, const char* key);
