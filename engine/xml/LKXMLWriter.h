#pragma once
// Lua writer objects of the xml module: thin pass-throughs to libxml2's text writer.
#include "engine/core/lua.hpp"

// Registry name of the writer objects' metatable.
constexpr const char* LKXMLTextWriterMetatable = "xml.TextWriterMT";

// The writer metatable's finaliser: flushes and frees a writer not yet freed.
int LKXMLFreeTextWriter(lua_State* L);

// Pushes a new table holding the writer's ten functions under their names.
void LKXMLPushTextWriterFunctions(lua_State* L);

// Flushes every file writer not yet freed into its file, for a process that ends
// without collecting them.
void LKXMLFlushFileWriters();
