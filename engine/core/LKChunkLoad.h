#pragma once
// Loads an engine script from a file with bounds a game's file cannot talk
// its way past: only regular files are opened (a FIFO would block, a folder
// reads as nothing), and the memory the loader may take is capped by the
// file's size, since a compiled chunk declares counts the loader allocates
// before reading what they count.
#include <cstdint>

#include "engine/core/lua.hpp"

constexpr uint64_t LKMaxChunkFileBytes = uint64_t{256} << 20;

// What loading may allocate: a margin plus a multiple of the file's size, far
// above what any real chunk or source text needs.
uint64_t LKChunkLoadBudget(uint64_t fileBytes);

// luaL_loadfile with those bounds: 0 with the function on the stack, else a Lua
// error code with one line of message on the stack.
int LKLoadChunkFile(lua_State* L, const char* path);
