#include "engine/LKModules.h"

// Placeholder until the scene graph module lands.
int luaopen_scenegraph(lua_State*) { return 0; }
