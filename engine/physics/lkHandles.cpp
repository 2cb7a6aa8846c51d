/*
 * Recognises Lua userdata by its registry metatable, and keeps for each tracked object a weak set
 * of the handles that point at it. Tracking files a handle under the address it holds; clearing
 * walks that set, nulls each pointer and drops the set, so a handle the script still keeps reads
 * as null.
 */
#include "engine/physics/lkHandles.h"

void* lkHandleAt(lua_State* L, int index, const char* metatable) {
    // Callers count back from the stack top, so a missing argument arrives here as an index below
    // 1.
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

namespace {

// Registry keys: the table from object (light userdata) to the set of its handles,
// and the weak-keyed metatable the sets share.
char handleSetsKey;
char weakKeysKey;

// Leaves the table stored under key on the stack, creating it on first use.
void pushRegistryTable(lua_State* L, void* key, const char* mode) {
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isnil(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    if (mode != nullptr) {
        lua_pushstring(L, mode);
        lua_setfield(L, -2, "__mode");
    }
    lua_pushlightuserdata(L, key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

} // namespace

void lkTrackHandle(lua_State* L, const char* metatable) {
    lkAttachMetatable(L, metatable);
    void* pointer = *static_cast<void**>(lua_touserdata(L, -1));
    pushRegistryTable(L, &handleSetsKey, nullptr);
    lua_pushlightuserdata(L, pointer);
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        pushRegistryTable(L, &weakKeysKey, "k");
        lua_setmetatable(L, -2);
        lua_pushlightuserdata(L, pointer);
        lua_pushvalue(L, -2);
        // Index -4 is the table of sets, below the new set, the key and the value.
        lua_rawset(L, -4);
    }
    lua_pushvalue(L, -3);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

void lkPushTrackedHandle(lua_State* L, void* pointer, const char* metatable) {
    lkPushBareHandle(L, pointer);
    lkTrackHandle(L, metatable);
}

void lkClearHandles(lua_State* L, const void* pointer) {
    pushRegistryTable(L, &handleSetsKey, nullptr);
    lua_pushlightuserdata(L, const_cast<void*>(pointer));
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            // Keeps the key, which is the handle itself and which lua_next needs to go on.
            lua_pop(L, 1);
            *static_cast<void**>(lua_touserdata(L, -1)) = nullptr;
        }
        lua_pushlightuserdata(L, const_cast<void*>(pointer));
        lua_pushnil(L);
        lua_rawset(L, -4);
    }
    lua_pop(L, 2);
}

void lkClearBodyHandles(lua_State* L, b2Body* body) {
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
        lkClearHandles(L, fixture);
    }
    lkClearHandles(L, body);
}
