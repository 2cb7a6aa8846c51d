#pragma once
// The saved-values store behind the Lua library "database".
#include "engine/lua.hpp"

struct LKDatabase;

LKDatabase* LKDatabaseOpen(const char* path);
void LKDatabaseLoadLib(LKDatabase* database, lua_State* L);
void LKDatabaseClose(LKDatabase* database);
