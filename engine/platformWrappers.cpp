#include "engine/LKModules.h"

// Placeholder until the platform wrappers module lands.
int luaopen_platformWrappers(lua_State*) { return 0; }
