#pragma once
// Lua writer objects of the xml module: thin pass-throughs to libxml2's text writer.
#include "engine/lua.hpp"

// Registry name of the writer objects' metatable.
constexpr const char* LKXMLTextWriterMetatable = "xml.TextWriterMT";

// Pushes a new table holding the writer's ten functions under their names.
void LKXMLPushTextWriterFunctions(lua_State* L);
