#include "engine/core/LKLuaCall.h"

namespace {

int indexValue(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

} // namespace

bool LKGetFieldProtected(lua_State* L, int index, const char* key) {
    if (lua_istable(L, index)) {
        if (lua_getmetatable(L, index) == 0) {
            lua_getfield(L, index, key); // a table without metatable cannot raise
            return true;
        }
        lua_pop(L, 1);
    }
    index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
    lua_pushcfunction(L, indexValue);
    lua_pushvalue(L, index);
    lua_pushstring(L, key);
    return lua_pcall(L, 2, 1, 0) == 0;
}
