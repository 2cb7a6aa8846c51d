#pragma once
// Openers of the engine's Lua modules, in the order the engine state opens them.
#include "engine/core/lua.hpp"

int luaopen_scenegraph(lua_State* L);
int luaopen_physics(lua_State* L);
int luaopen_LuaXML_lib(lua_State* L);
int luaopen_platformWrappers(lua_State* L);
int luaopen_luaExtensions(lua_State* L);
