#include "engine/physics/lkHandles.h"

void* lkHandleAt(lua_State* L, int index, const char* metatable) {
    if (index < 1) return nullptr;
    void* userdata = lua_touserdata(L, index);
    if (userdata == nullptr || lua_getmetatable(L, index) == 0) return nullptr;
    luaL_getmetatable(L, metatable);
    bool matches = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return matches ? userdata : nullptr;
}

void lkAttachMetatable(lua_State* L, const char* metatable) {
    luaL_getmetatable(L, metatable);
    lua_setmetatable(L, -2);
}
