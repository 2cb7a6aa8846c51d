#pragma once
// The Lua 5.1 C API, with C linkage for C++ callers.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
