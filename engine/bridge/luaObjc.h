#pragma once
// The luaObjc module: Lua-side proxies of host objects and classes, method calls
// by selector with arguments and results converted by type code, and the
// conversions the rest of the bridge shares.
#include "engine/core/lua.hpp"
#include "platform/runtime/Class.h"

int luaopen_luaObjc(lua_State* L);

// Pushes nil, a number, a string, or a new proxy that retains the object.
void luaObjc_pushid(lua_State* L, lk::Object* object);
void luaObjc_pushClass(lua_State* L, lk::Class* cls);
lk::Ref<lk::Object> luaObjc_toid(lua_State* L, int index);
bool luaObjc_isid(lua_State* L, int index);
lk::Object* luaObjc_getid(lua_State* L, int index);
bool luaObjc_isClass(lua_State* L, int index);
lk::Class* luaObjc_getClass(lua_State* L, int index);
// Type encodings match when their first characters do.
bool objcTypeMatches(const char* a, const char* b);

// Registers the bridge's own host classes; safe to call more than once.
void registerBridgeClasses();
