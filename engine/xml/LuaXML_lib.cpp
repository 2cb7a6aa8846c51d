// The xml Lua module: the reader's two load functions and the writer's table.
#include "engine/core/LKModules.h"
#include "engine/xml/LKXMLParser.h"
#include "engine/xml/LKXMLWriter.h"

namespace {

// Each load returns whatever is on top after the parse: the built table, or the
// argument itself when no element was started.
int loadFile(lua_State* L) {
    if (lua_gettop(L) == 0) lua_pushnil(L);
    LKXMLParserLoadFile(L, lua_tostring(L, -1));
    return 1;
}

int loadString(lua_State* L) {
    if (lua_gettop(L) == 0) lua_pushnil(L);
    size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    LKXMLParserLoadString(L, text, static_cast<int>(size));
    return 1;
}

const luaL_Reg xmlFunctions[] = {
    {"loadFile", loadFile},
    {"loadString", loadString},
    {nullptr, nullptr},
};

} // namespace

int luaopen_LuaXML_lib(lua_State* L) {
    luaL_openlib(L, "xml", xmlFunctions, 0);
    LKXMLPushTextWriterFunctions(L);
    luaL_newmetatable(L, LKXMLTextWriterMetatable);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, LKXMLFreeTextWriter);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    lua_setfield(L, -2, "TextWriter");
    return 1;
}
