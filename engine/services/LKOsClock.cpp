#include "engine/services/LKOsClock.h"

#include <cmath>

#include "engine/core/lua.hpp"
#include "platform/threading/ProcessClock.h"

namespace {

const char* const originalTimeKey = "LKOsClock.time";
const char* const originalClockKey = "LKOsClock.clock";

int callOriginal(lua_State* L, const char* key) {
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int osTime(lua_State* L) {
    // A date table is converted by the library as it stands; only "now" is the clock's.
    if (!lua_isnoneornil(L, 1) || !lk::processClockIsVirtual()) return callOriginal(L, originalTimeKey);
    lua_pushnumber(L, static_cast<lua_Number>(std::floor(lk::calendarSeconds())));
    return 1;
}

int osClock(lua_State* L) {
    if (!lk::processClockIsVirtual()) return callOriginal(L, originalClockKey);
    lua_pushnumber(L, static_cast<lua_Number>(lk::virtualProcessSeconds()));
    return 1;
}

void wrap(lua_State* L, const char* name, const char* key, lua_CFunction replacement) {
    lua_getfield(L, -1, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_setfield(L, LUA_REGISTRYINDEX, key);
    lua_pushcfunction(L, replacement);
    lua_setfield(L, -2, name);
}

} // namespace

void LKInstallOsClock(lua_State* L) {
    lua_getglobal(L, "os");
    if (lua_istable(L, -1)) {
        wrap(L, "time", originalTimeKey, osTime);
        wrap(L, "clock", originalClockKey, osClock);
    }
    lua_pop(L, 1);
}
