#include "engine/LKModules.h"

// Placeholder until the physics module lands.
int luaopen_physics(lua_State*) { return 0; }
