#include "engine/LKDatabase.h"

#include <string>

// Placeholder store: remembers its path and registers no library yet.
struct LKDatabase {
    std::string path;
};

LKDatabase* LKDatabaseOpen(const char* path) { return new LKDatabase{path}; }

void LKDatabaseLoadLib(LKDatabase*, lua_State*) {}

void LKDatabaseClose(LKDatabase* database) { delete database; }
