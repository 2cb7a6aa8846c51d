#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "tests/support/Capture.h"
#include "tests/support/Engine.h"

namespace {

using lk::test::Engine;
using lk::test::TempDir;

class SavedValues : public ::testing::Test {
protected:
    TempDir folder;
    std::string savePath = folder.pathOf("save.data");

    // Rows of the file as "key=value" lines, NULL shown as <null>, in insertion order.
    std::string rows() {
        sqlite3* db = nullptr;
        std::string text;
        if (sqlite3_open_v2(savePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, "SELECT key, value FROM savedValues ORDER BY rowid", -1, &statement,
                               nullptr);
            while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
                auto column = [&](int i) {
                    const unsigned char* value = sqlite3_column_text(statement, i);
                    return value ? std::string(reinterpret_cast<const char*>(value)) : std::string("<null>");
                };
                text += column(0) + "=" + column(1) + "\n";
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return text;
    }
};

TEST_F(SavedValues, LibraryExistsOnlyWithASavePath) {
    Engine withSave("", 0, savePath.c_str());
    EXPECT_EQ(withSave.eval("type(database.storeValueForKey)"), "function");
    EXPECT_EQ(withSave.eval("type(database.loadValueForKey)"), "function");
    Engine withoutSave;
    EXPECT_EQ(withoutSave.eval("database"), "nil");
}

TEST_F(SavedValues, ValueSurvivesIntoTheNextEngineState) {
    {
        Engine first("", 0, savePath.c_str());
        ASSERT_TRUE(first.run("database.storeValueForKey('10', 'score')"));
        EXPECT_EQ(first.eval("database.loadValueForKey('score')"), "10");
        ASSERT_TRUE(first.run("database.storeValueForKey(12, 'score')"));
    }
    Engine second("", 0, savePath.c_str());
    EXPECT_EQ(second.eval("type(database.loadValueForKey('score'))"), "string");
    EXPECT_EQ(second.eval("database.loadValueForKey('score')"), "12");
    EXPECT_EQ(rows(), "score=12\n");
}

TEST_F(SavedValues, QuotesInKeysAndValuesRoundTrip) {
    Engine engine("", 0, savePath.c_str());
    ASSERT_TRUE(engine.run(R"lua(
        database.storeValueForKey("it's \"quoted\"", "player's name")
        database.storeValueForKey("'); DROP TABLE savedValues; --", "x'); --")
    )lua"));
    EXPECT_EQ(engine.eval("database.loadValueForKey(\"player's name\")"), "it's \"quoted\"");
    EXPECT_EQ(engine.eval("database.loadValueForKey(\"x'); --\")"), "'); DROP TABLE savedValues; --");
    EXPECT_EQ(engine.eval("database.loadValueForKey('missing')"), "nil");
}

TEST_F(SavedValues, NilAndValuesWithoutTextFormAreNull) {
    Engine engine("", 0, savePath.c_str());
    ASSERT_TRUE(engine.run(R"lua(
        database.storeValueForKey("1", "level")
        database.storeValueForKey(nil, "level")
        database.storeValueForKey({}, "table")
        database.storeValueForKey("a", {})
        database.storeValueForKey("b", true)
    )lua"));
    EXPECT_EQ(engine.eval("database.loadValueForKey('level')"), "nil");
    EXPECT_EQ(engine.eval("database.loadValueForKey('table')"), "nil");
    // A key without a text form is NULL: never readable, and every store adds a row.
    EXPECT_EQ(engine.eval("database.loadValueForKey({})"), "nil");
    EXPECT_EQ(rows(), "level=<null>\ntable=<null>\n<null>=a\n<null>=b\n");
}

TEST_F(SavedValues, LongKeysAndValuesAreStoredWhole) {
    Engine engine("", 0, savePath.c_str());
    std::string longText(1000, 'k');
    ASSERT_TRUE(engine.run("database.storeValueForKey(string.rep('v', 5000), '" + longText + "')"));
    EXPECT_EQ(engine.number("#database.loadValueForKey('" + longText + "')"), 5000);
}

TEST_F(SavedValues, FirstLoadDoesNotCreateTheFile) {
    Engine engine("", 0, savePath.c_str());
    EXPECT_EQ(engine.eval("database.loadValueForKey('score')"), "nil");
    EXPECT_FALSE(std::filesystem::exists(savePath));
    ASSERT_TRUE(engine.run("database.storeValueForKey('1', 'score')"));
    EXPECT_TRUE(std::filesystem::exists(savePath));
    EXPECT_EQ(engine.eval("database.loadValueForKey('score')"), "1");
}

// Runs a command in the shell and returns what it printed on standard output.
std::string outputOf(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[256];
        while (size_t n = fread(chunk, 1, sizeof(chunk), pipe)) output.append(chunk, n);
        pclose(pipe);
    }
    return output;
}

// The shell text that runs larkspin-lua on a save file; as root it runs as nobody,
// for whom a file without write permission is really read-only.
std::string larkspinLua(const std::string& savePath, const std::string& arguments) {
    std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    return "ALSOFT_DRIVERS=null " + asUser + "'" + LK_BIN_DIR + "/larkspin-lua' --save '" + savePath + "' " +
           arguments;
}

// Whatever a game does first, a file it may not write gives the saved values
// throughout, and one line says that stores are not kept.
TEST_F(SavedValues, ReadOnlyFileGivesItsValuesAndKeepsNoStores) {
    {
        Engine writer("", 0, savePath.c_str());
        ASSERT_TRUE(writer.run("database.storeValueForKey('5', 'lives')"));
    }
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(savePath.c_str(), 0444), 0);
    const std::string contents = lk::test::readFile(savePath);
    std::string script = folder.write("game.lua", R"lua(
        if arg[1] == "store" then database.storeValueForKey("6", "lives") end
        print(database.loadValueForKey("lives"))
        database.storeValueForKey("7", "lives")
        database.storeValueForKey("1", "new")
        print(database.loadValueForKey("lives"), database.loadValueForKey("new"))
    )lua");
    ASSERT_EQ(chmod(script.c_str(), 0644), 0);
    std::string log = folder.pathOf("log.txt");
    for (const char* first : {"load", "store"}) {
        SCOPED_TRACE(first);
        std::string printed =
            outputOf(larkspinLua(savePath, "'" + script + "' " + first + " 2>'" + log + "'"));
        EXPECT_EQ(printed, "5\n5\tnil\n") << lk::test::readFile(log);
        std::string logged = lk::test::readFile(log);
        EXPECT_EQ(lk::test::countOf(logged, "Saved values"), 1) << logged;
        EXPECT_EQ(lk::test::countOf(logged, savePath + " is read-only; stores are not kept"), 1) << logged;
        EXPECT_EQ(lk::test::readFile(savePath), contents);
    }
}

TEST_F(SavedValues, UnopenablePathStoresNothingAndRaisesNothing) {
    std::string badPath = folder.pathOf("no/such/folder/save.data");
    Engine engine("", 0, badPath.c_str());
    EXPECT_TRUE(engine.run("database.storeValueForKey('1', 'a')"));
    EXPECT_EQ(engine.eval("database.loadValueForKey('a')"), "nil");
    EXPECT_FALSE(std::filesystem::exists(badPath));
}

TEST_F(SavedValues, MissingArgumentsReadAsNil) {
    Engine engine("", 0, savePath.c_str());
    ASSERT_TRUE(engine.run("database.storeValueForKey('only') database.storeValueForKey()"));
    EXPECT_EQ(engine.eval("database.loadValueForKey()"), "nil");
    EXPECT_EQ(rows(), "only=<null>\n<null>=<null>\n");
}

TEST_F(SavedValues, NulBytesInKeysAndValuesKeepTheirLength) {
    Engine engine("", 0, savePath.c_str());
    ASSERT_TRUE(engine.run(R"lua(
        database.storeValueForKey("v\0w", "a\0b")
        database.storeValueForKey("plain", "a")
        database.storeValueForKey("\0", "z")
    )lua"));
    EXPECT_EQ(engine.eval("database.loadValueForKey('a\\0b') == 'v\\0w'"), "true");
    EXPECT_EQ(engine.eval("database.loadValueForKey('a')"), "plain");
    EXPECT_EQ(engine.eval("database.loadValueForKey('z') == '\\0'"), "true");
    EXPECT_EQ(engine.eval("database.loadValueForKey('a\\0c')"), "nil");
    // Keys are still stored as text, so rows written by earlier versions match.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(savePath.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO savedValues VALUES ('old', 'kept')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(engine.eval("database.loadValueForKey('old')"), "kept");
    ASSERT_TRUE(engine.run("database.storeValueForKey('new', 'old')"));
    EXPECT_EQ(rows(), "a=v\na=plain\nz=\nold=new\n"); // rows() reads text up to a NUL
}

TEST_F(SavedValues, FileThatIsNotADatabaseIsReportedAndLeftAlone) {
    // SQLite itself would take the short ones for empty databases and write over them.
    const std::string cases[] = {
        "my notes, not a database\n" + std::string(3000, 'x'),
        std::string(1, '\0'),
        "x",
        std::string("SQLite format 3\0", 16) + std::string(100, '\0'),
    };
    for (const std::string& contents : cases) {
        folder.write("save.data", contents);
        std::string log;
        {
            lk::test::CapturedOutput err = lk::test::captureStderr();
            Engine engine("", 0, savePath.c_str());
            EXPECT_TRUE(
                engine.run("database.storeValueForKey('1', 'a') database.storeValueForKey('2', 'b')"));
            EXPECT_EQ(engine.eval("database.loadValueForKey('a')"), "nil");
            log = err.text();
        }
        EXPECT_EQ(lk::test::countOf(log, "is not a database"), 3) << log;
        EXPECT_EQ(lk::test::readFile(savePath), contents);
    }
}

TEST_F(SavedValues, FailedStatementsAreReportedOnceEach) {
    {
        Engine first("", 0, savePath.c_str());
        ASSERT_TRUE(first.run("database.storeValueForKey('0', 'seed')"));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(savePath.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE savedValues; CREATE TABLE savedValues (other)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    lk::test::CapturedOutput err = lk::test::captureStderr();
    {
        Engine engine("", 0, savePath.c_str());
        EXPECT_TRUE(engine.run("database.storeValueForKey('1', 'a')"));
        EXPECT_EQ(engine.eval("database.loadValueForKey('a')"), "nil");
    }
    std::string log = err.text();
    EXPECT_EQ(lk::test::countOf(log, "Saved values: statement failed"), 2) << log;
}

TEST_F(SavedValues, StoreWaitsForAnotherWriterOfTheFile) {
    {
        Engine first("", 0, savePath.c_str());
        ASSERT_TRUE(first.run("database.storeValueForKey('0', 'seed')"));
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(savePath.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO savedValues VALUES ('other', '1')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    Engine engine("", 0, savePath.c_str());
    EXPECT_TRUE(engine.run("database.storeValueForKey('7', 'mine')"));
    release.join();
    sqlite3_close(other);
    EXPECT_EQ(rows(), "seed=0\nother=1\nmine=7\n");
}

// Six players on one save: every store waits its turn instead of failing with
// "database is locked", and loads in between see what was stored.
TEST(SavedValuesAcrossProcesses, SixProcessesStoringAtOnceLoseNothing) {
    constexpr int processes = 6, valuesEach = 1000;
    // On disk: its syncs keep a writer holding the file long enough for the
    // others to collide with it.
    TempDir folder;
    std::string savePath = folder.pathOf("save.data");
    // Each process announces itself and waits for the others, so all six store at once.
    std::string script = folder.write("store.lua", R"lua(
        local id, count, processes = arg[1], tonumber(arg[2]), tonumber(arg[3])
        database.storeValueForKey("1", "ready " .. id)
        local function everyoneReady()
            for i = 1, processes do
                if database.loadValueForKey("ready " .. i) == nil then return false end
            end
            return true
        end
        local deadline = os.time() + 60
        while not everyoneReady() and os.time() < deadline do end
        local readBack = 0
        for j = 1, count do
            local key, value = id .. "/" .. j, id .. ":" .. j
            database.storeValueForKey(value, key)
            if database.loadValueForKey(key) == value then readBack = readBack + 1 end
        end
        print("stored " .. count .. ", read back " .. readBack)
    )lua");
    std::string command = "for i in $(seq " + std::to_string(processes) + "); do ALSOFT_DRIVERS=null '" +
                          LK_BIN_DIR + "/larkspin-lua' --save '" + savePath + "' '" + script + "' $i " +
                          std::to_string(valuesEach) + " " + std::to_string(processes) + " & done; wait";
    std::string output = outputOf(command + " 2>&1");
    EXPECT_EQ(lk::test::countOf(output, "stored 1000, read back 1000\n"), processes) << output;
    EXPECT_EQ(lk::test::countOf(output, "Saved values"), 0) << output;

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(savePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT key, value FROM savedValues WHERE key LIKE '%/%'", -1,
                                 &statement, nullptr),
              SQLITE_OK);
    std::map<std::string, std::string> stored;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        stored[reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))] =
            reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    int missing = 0;
    for (int i = 1; i <= processes; ++i) {
        for (int j = 1; j <= valuesEach; ++j) {
            std::string key = std::to_string(i) + "/" + std::to_string(j);
            auto found = stored.find(key);
            if (found == stored.end() || found->second != std::to_string(i) + ":" + std::to_string(j))
                ++missing;
        }
    }
    EXPECT_EQ(missing, 0) << "of " << processes * valuesEach;
    EXPECT_EQ(stored.size(), static_cast<size_t>(processes * valuesEach));
}

} // namespace

namespace {

// Runs the save-counter example with larkspin-lua and returns what it printed.
std::string runSaveCounter(const std::string& savePath) {
    std::string sourceRoot = std::filesystem::path(LK_TEST_FIXTURES).parent_path().parent_path().string();
    std::string command = std::string("ALSOFT_DRIVERS=null '") + LK_BIN_DIR + "/larkspin-lua' --save '" +
                          savePath + "' '" + sourceRoot + "/examples/services/save_counter.lua' 2>/dev/null";
    return outputOf(command);
}

TEST(SaveCounterExample, SecondRunReadsTheStoredValueBack) {
    TempDir folder;
    std::string savePath = folder.pathOf("save.data");
    EXPECT_EQ(runSaveCounter(savePath), "first run: stored runs = 1\n");
    EXPECT_EQ(runSaveCounter(savePath), "stored value read back: runs = 1\n");
    EXPECT_EQ(runSaveCounter(savePath), "stored value read back: runs = 2\n");
}

} // namespace
