#include "engine/services/LKDatabase.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/threading/Log.h"

struct LKDatabase {
    std::string path;
    // Null until opened; kept whatever state a failed open left it in. Stays null
    // while the file at path is not a database.
    sqlite3* connection = nullptr;
    // The file could only be opened for reading: loads answer, stores are dropped.
    bool readOnly = false;
    // When the statement now waiting for the file began to wait.
    std::chrono::steady_clock::time_point busySince;
};

namespace {

const char* createTableStatement =
    "CREATE TABLE IF NOT EXISTS savedValues (key char(32) primary key, value char(32))";
const char* selectStatement = "SELECT value from savedValues WHERE key=?1";
// One statement, so that another process storing into the same file between a
// look-up and a write cannot make the write fail.
const char* storeStatement = "INSERT INTO savedValues (key, value) VALUES (?1, ?2) "
                             "ON CONFLICT(key) DO UPDATE SET value=excluded.value";
// A store takes the write lock before it reads: an autocommit upsert reads first,
// and SQLite answers a reader that then wants to write with SQLITE_BUSY at once
// (waiting could deadlock), so the busy timeout would never apply.
const char* beginStoreStatement = "BEGIN IMMEDIATE";
const char* commitStatement = "COMMIT";
const char* rollbackStatement = "ROLLBACK";
// How long a statement waits for other processes that hold the file, and how
// often it looks again.
constexpr auto busyTimeout = std::chrono::seconds(10);
constexpr auto busyPoll = std::chrono::milliseconds(1);

// SQLite's own busy timeout backs off to 100 ms between tries, so a process
// waiting for the file keeps losing it to others that store one value after
// another; looking again every millisecond gets it within the free moments.
int waitWhileBusy(void* since, int tries) {
    auto& start = *static_cast<std::chrono::steady_clock::time_point*>(since);
    auto now = std::chrono::steady_clock::now();
    if (tries == 0) start = now;
    if (now - start >= busyTimeout) return 0;
    std::this_thread::sleep_for(busyPoll);
    return 1;
}

void reportFailure(sqlite3* connection, const LKDatabase* database, const char* what) {
    lk::logFormat("Saved values: %s failed for %s: %s", what, database->path.c_str(),
                  connection != nullptr ? sqlite3_errmsg(connection) : "out of memory");
}

// A prepared statement with its parameters, finalized when it goes. Every failure
// is reported once, so a save file that cannot be used never fails silently.
class Statement {
public:
    Statement(LKDatabase* database, const char* sql) : database_(database) {
        if (sqlite3_prepare_v2(database->connection, sql, -1, &statement_, nullptr) != SQLITE_OK) fail();
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds text with its full length (NUL bytes included), or NULL for no text.
    void bind(int index, const char* text, size_t size) {
        if (statement_ == nullptr) return;
        int result = text != nullptr
                         ? sqlite3_bind_text64(statement_, index, text, size, SQLITE_TRANSIENT, SQLITE_UTF8)
                         : sqlite3_bind_null(statement_, index);
        if (result != SQLITE_OK) fail();
    }
    // Runs the statement to its first row; false at its end or on failure.
    bool stepToRow() {
        if (statement_ == nullptr) return false;
        int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        if (result != SQLITE_DONE) fail();
        return false;
    }
    // Runs the statement to its end; false on failure.
    bool run() {
        if (statement_ == nullptr) return false;
        int result;
        while ((result = sqlite3_step(statement_)) == SQLITE_ROW) {
        }
        if (result == SQLITE_DONE) return true;
        fail();
        return false;
    }
    sqlite3_stmt* get() const { return statement_; }

private:
    void fail() {
        reportFailure(database_->connection, database_, "statement");
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }

    LKDatabase* database_;
    sqlite3_stmt* statement_ = nullptr;
};

// SQLite takes a file too short to hold one page for an empty database and writes
// a new one over it, so only a missing or empty file, or one that starts like a
// database and holds at least the smallest page, is opened.
bool mayHoldDatabase(const std::string& path) {
    static constexpr char header[] = "SQLite format 3";
    constexpr long smallestPage = 512;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return true;
    char start[sizeof(header)] = {};
    size_t read = std::fread(start, 1, sizeof(start), file);
    bool result = read == 0 || (std::memcmp(start, header, sizeof(header)) == 0 &&
                                std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) >= smallestPage);
    std::fclose(file);
    return result;
}

// A file that is not a database is reported and left as it is, on every use: nothing
// here ever replaces or removes it. A failed open is reported by SQLite's message.
void openConnection(LKDatabase* database) {
    if (!mayHoldDatabase(database->path)) {
        lk::logFormat("Saved values: %s is not a database; it is left as it is", database->path.c_str());
        return;
    }
    if (sqlite3_open(database->path.c_str(), &database->connection) != SQLITE_OK) {
        reportFailure(database->connection, database, "open");
        if (database->connection == nullptr) return;
    }
    sqlite3_busy_handler(database->connection, waitWhileBusy, &database->busySince);
    // SQLite opens a file it may not write for reading only; saying so once is
    // better than a failure report for every store.
    if (sqlite3_db_readonly(database->connection, "main") == 1) {
        database->readOnly = true;
        lk::logFormat("Saved values: %s is read-only; stores are not kept", database->path.c_str());
        return;
    }
    Statement create(database, createTableStatement);
    create.stepToRow();
}

// Runs a statement that returns no rows; false (reported) on failure.
bool execute(LKDatabase* database, const char* sql) {
    Statement statement(database, sql);
    return statement.get() != nullptr && statement.run();
}

// The text form of the value at index, or null when it has none.
const char* textAt(lua_State* L, int index, size_t& size) {
    size = 0;
    return lua_tolstring(L, index, &size);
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
    size_t keySize = 0, valueSize = 0;
    const char* key = textAt(L, -1, keySize);
    const char* value = textAt(L, -2, valueSize);

    if (database->connection == nullptr) openConnection(database);
    if (database->connection == nullptr || database->readOnly) return 0;

    if (!execute(database, beginStoreStatement)) return 0;
    bool stored;
    {
        Statement store(database, storeStatement);
        store.bind(1, key, keySize);
        store.bind(2, value, valueSize);
        stored = store.run();
    }
    if (!stored || !execute(database, commitStatement)) {
        if (sqlite3_get_autocommit(database->connection) == 0) execute(database, rollbackStatement);
    }
    return 0;
}

int loadValueForKey(lua_State* L) {
    LKDatabase* database = databaseFromUpvalue(L);
    padArguments(L, 1);
    size_t keySize = 0;
    const char* key = textAt(L, -1, keySize);

    if (database->connection == nullptr) {
        // A fresh installation has no file yet; loading must not create one.
        if (access(database->path.c_str(), R_OK) != 0) {
            lua_pushnil(L);
            return 1;
        }
        openConnection(database);
        if (database->connection == nullptr) {
            lua_pushnil(L);
            return 1;
        }
    }

    Statement select(database, selectStatement);
    select.bind(1, key, keySize);
    const unsigned char* text = select.stepToRow() ? sqlite3_column_text(select.get(), 0) : nullptr;
    if (text != nullptr) {
        lua_pushlstring(L, reinterpret_cast<const char*>(text),
                        static_cast<size_t>(sqlite3_column_bytes(select.get(), 0)));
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

LKDatabase* LKDatabaseOpen(const char* path) {
    auto* database = new LKDatabase;
    database->path = path;
    return database;
}

void LKDatabaseLoadLib(LKDatabase* database, lua_State* L) {
    auto* box = static_cast<LKDatabase**>(lua_newuserdata(L, sizeof(LKDatabase*)));
    *box = database;
    luaL_openlib(L, "database", databaseFunctions, 1);
}

void LKDatabaseClose(LKDatabase* database) {
    if (database->connection != nullptr) sqlite3_close(database->connection);
    delete database;
}
