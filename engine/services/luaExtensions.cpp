// createTable, createTableT and typeCode: table pre-sizing and numeric type tests.
#include "engine/core/LKModules.h"

extern "C" {
#include <lobject.h>
}

namespace {

int createTable(lua_State* L) {
    lua_Integer arraySize = lua_tointeger(L, -2);
    lua_Integer hashSize = lua_tointeger(L, -1);
    lua_createtable(L, arraySize > 0 ? static_cast<int>(arraySize) : 0,
                    hashSize > 0 ? static_cast<int>(hashSize) : 0);
    return 1;
}

// Sizes the new table from the argument's array part and hash-part capacity;
// anything but a table gives a plain empty table.
int createTableT(lua_State* L) {
    if (!lua_istable(L, -1)) {
        lua_newtable(L);
        return 1;
    }
    const auto* t = static_cast<const Table*>(lua_topointer(L, -1));
    lua_createtable(L, t->sizearray, 1 << t->lsizenode);
    return 1;
}

int typeCode(lua_State* L) {
    lua_pushinteger(L, lua_type(L, -1));
    return 1;
}

} // namespace

int luaopen_luaExtensions(lua_State* L) {
    lua_register(L, "createTable", createTable);
    lua_register(L, "createTableT", createTableT);
    lua_register(L, "typeCode", typeCode);
    return 1;
}
