#include "engine/LKModules.h"

// Placeholder until the XML module lands.
int luaopen_LuaXML_lib(lua_State*) { return 0; }
