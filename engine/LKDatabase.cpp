#include "engine/LKDatabase.h"

#include <sqlite3.h>
#include <unistd.h>

#include <string>

struct LKDatabase {
    std::string path;
    // Null until first opened; kept whatever state a failed open left it in.
    sqlite3* connection = nullptr;
};

namespace {

const char* createTableStatement =
    "CREATE TABLE IF NOT EXISTS savedValues (key char(32) primary key, value char(32))";

// Text made by sqlite3_mprintf, freed when it goes.
class SqlText {
public:
    template <typename... Arguments>
    explicit SqlText(const char* format, Arguments... arguments)
        : text_(sqlite3_mprintf(format, arguments...)) {}
    ~SqlText() { sqlite3_free(text_); }
    SqlText(const SqlText&) = delete;
    SqlText& operator=(const SqlText&) = delete;
    const char* get() const { return text_; }

private:
    char* text_;
};

// A prepared statement, finalized when it goes.
class Statement {
public:
    Statement(sqlite3* connection, const char* sql) {
        if (connection != nullptr && sql != nullptr)
            sqlite3_prepare_v2(connection, sql, -1, &statement_, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool prepared() const { return statement_ != nullptr; }
    bool stepToRow() { return statement_ != nullptr && sqlite3_step(statement_) == SQLITE_ROW; }
    sqlite3_stmt* get() const { return statement_; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

void execute(sqlite3* connection, const char* sql) {
    if (sql == nullptr) return;
    char* message = nullptr;
    sqlite3_exec(connection, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
}

void openConnection(LKDatabase* database) {
    sqlite3_open(database->path.c_str(), &database->connection);
    if (database->connection != nullptr) execute(database->connection, createTableStatement);
}

LKDatabase* databaseFromUpvalue(lua_State* L) {
    return *static_cast<LKDatabase**>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Pads the stack with nils below the arguments so that the fixed positions from the
// top always hold a value (a missing argument reads as nil).
void padArguments(lua_State* L, int count) {
    while (lua_gettop(L) < count) {
        lua_pushnil(L);
        lua_insert(L, 1);
    }
}

int storeValueForKey(lua_State* L) {
    LKDatabase* database = databaseFromUpvalue(L);
    padArguments(L, 2);
    const char* key = lua_tostring(L, -1);
    const char* value = lua_tostring(L, -2);

    if (database->connection == nullptr) openConnection(database);
    if (database->connection == nullptr) return 0;

    SqlText select("SELECT value from savedValues WHERE key=%Q", key);
    Statement existing(database->connection, select.get());
    if (!existing.prepared()) return 0;
    if (existing.stepToRow()) {
        execute(database->connection,
                SqlText("UPDATE savedValues SET value=%Q WHERE key=%Q", value, key).get());
    } else {
        execute(database->connection,
                SqlText("INSERT INTO savedValues (key, value) VALUES (%Q, %Q)", key, value).get());
    }
    return 0;
}

int loadValueForKey(lua_State* L) {
    LKDatabase* database = databaseFromUpvalue(L);
    padArguments(L, 1);
    const char* key = lua_tostring(L, -1);

    if (database->connection == nullptr) {
        // A fresh installation has no file yet; loading must not create one.
        if (access(database->path.c_str(), R_OK | W_OK) != 0) {
            lua_pushnil(L);
            return 1;
        }
        openConnection(database);
    }

    SqlText select("SELECT value from savedValues WHERE key=%Q", key);
    Statement statement(database->connection, select.get());
    const unsigned char* text = statement.stepToRow() ? sqlite3_column_text(statement.get(), 0) : nullptr;
    if (text != nullptr) {
        lua_pushlstring(L, reinterpret_cast<const char*>(text),
                        static_cast<size_t>(sqlite3_column_bytes(statement.get(), 0)));
    } else {
        lua_pushnil(L);
    }
    return 1;
}

const luaL_Reg databaseFunctions[] = {
    {"loadValueForKey", loadValueForKey},
    {"storeValueForKey", storeValueForKey},
    {nullptr, nullptr},
};

} // namespace

LKDatabase* LKDatabaseOpen(const char* path) { return new LKDatabase{path}; }

void LKDatabaseLoadLib(LKDatabase* database, lua_State* L) {
    auto* box = static_cast<LKDatabase**>(lua_newuserdata(L, sizeof(LKDatabase*)));
    *box = database;
    luaL_openlib(L, "database", databaseFunctions, 1);
}

void LKDatabaseClose(LKDatabase* database) {
    if (database->connection != nullptr) sqlite3_close(database->connection);
    delete database;
}
