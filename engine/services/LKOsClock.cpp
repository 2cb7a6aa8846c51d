#include "engine/services/LKOsClock.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "engine/core/lua.hpp"
#include "platform/threading/ProcessClock.h"

namespace {

const char* const originalTimeKey = "LKOsClock.time";
const char* const originalClockKey = "LKOsClock.clock";
const char* const originalDateKey = "LKOsClock.date";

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

void setField(lua_State* L, const char* name, int value) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, name);
}

void pushDateTable(lua_State* L, const std::tm& parts) {
    lua_createtable(L, 0, 9);
    setField(L, "sec", parts.tm_sec);
    setField(L, "min", parts.tm_min);
    setField(L, "hour", parts.tm_hour);
    setField(L, "day", parts.tm_mday);
    setField(L, "month", parts.tm_mon + 1);
    setField(L, "year", parts.tm_year + 1900);
    setField(L, "wday", parts.tm_wday + 1);
    setField(L, "yday", parts.tm_yday + 1);
    if (parts.tm_isdst >= 0) {
        lua_pushboolean(L, parts.tm_isdst);
        lua_setfield(L, -2, "isdst");
    }
}

// What the library's os.date gives for the time: a "*t" table or the format's
// text, in UTC after a leading "!"; nil when the time cannot be broken down.
int pushDate(lua_State* L, const char* format, std::time_t time) {
    std::tm parts{};
    bool utc = *format == '!';
    if (utc) ++format;
    if ((utc ? gmtime_r(&time, &parts) : localtime_r(&time, &parts)) == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    if (std::strcmp(format, "*t") == 0) {
        pushDateTable(L, parts);
        return 1;
    }
    luaL_Buffer text;
    luaL_buffinit(L, &text);
    for (; *format != '\0'; ++format) {
        if (*format != '%' || format[1] == '\0') {
            luaL_addchar(&text, *format);
            continue;
        }
        const char conversion[] = {'%', *++format, '\0'};
        char piece[256];
        luaL_addlstring(&text, piece, std::strftime(piece, sizeof piece, conversion, &parts));
    }
    luaL_pushresult(&text);
    return 1;
}

int osDate(lua_State* L) {
    // A time given is formatted by the library; only "now" is the clock's. It cannot
    // be handed to the library as a time: a float holds today's date to 128 s.
    if (!lua_isnoneornil(L, 2) || !lk::processClockIsVirtual()) return callOriginal(L, originalDateKey);
    const char* format = luaL_optstring(L, 1, "%c");
    return pushDate(L, format, static_cast<std::time_t>(std::floor(lk::calendarSeconds())));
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
        wrap(L, "date", originalDateKey, osDate);
    }
    lua_pop(L, 1);
}
