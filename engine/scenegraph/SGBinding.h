#pragma once
// The machinery of the scenegraph Lua module: handles (userdata blocks holding
// one object pointer and one reference), class tables and their registry names.
#include <cstdint>

#include "engine/core/lua.hpp"

class SGObject;
class SGNode;

struct SGConst_reg {
    const char* name;
    int32_t value;
};

// Registry names shared by the module and the node kinds.
inline constexpr const char* SGStandardMT = "scenegraph.standardMT";
inline constexpr const char* SGNodeMT = "scenegraph.nodeMT";

void lua_loadFunctions_ext(lua_State* L, const luaL_Reg* list);
void lua_loadConstants_ext(lua_State* L, const SGConst_reg* list);
void addStandardMetamethods(lua_State* L);
// Stores the node class table on top of the stack under name; handles with it
// as metatable are nodes.
void storeInRegistry(lua_State* L, const char* name);
// Handles with the table on top of the stack as metatable are plain objects.
void SGRecordStandardMetatable(lua_State* L);
// Pushes a handle that takes over the caller's reference to node.
void pushNode(lua_State* L, SGObject* node, const char* name);
void pushObject(lua_State* L, SGObject* object);
int object_GC(lua_State* L);

// An empty constant list, for kinds without ports.
extern const SGConst_reg SGNoConstants[];

// The node method that environments also carry in their own class table.
int node_connectPortTo(lua_State* L);

// The object of the handle at index, or null when the value there is no
// scene graph handle (or one already collected).
SGObject* SGHandleObject(lua_State* L, int index);
// Whether object, taken from a handle, is a sound.
bool SGIsSound(SGObject* object);
// The node of the node handle at index; anything else is a fatal assertion.
SGNode* SGCheckNode(lua_State* L, int index);
