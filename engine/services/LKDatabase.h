#pragma once
// The saved-values store behind the Lua library "database": string values under
// string keys in one SQLite file, opened on first use.
#include "engine/core/lua.hpp"

struct LKDatabase;

// Remembers path; does not touch the file.
LKDatabase* LKDatabaseOpen(const char* path);
// Registers the global library "database" bound to database; leaves its table on the stack.
void LKDatabaseLoadLib(LKDatabase* database, lua_State* L);
// Closes the connection if it was opened and frees the store.
void LKDatabaseClose(LKDatabase* database);
