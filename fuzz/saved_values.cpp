// Runs fuzzed stores and loads against a save file that starts either absent or
// holding fuzzed bytes. Loads must give back what was stored (every byte, NULs
// included), and a file that is not a database must be left exactly as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

#include "engine/services/LKDatabase.h"
#include "fuzz/FuzzSupport.h"

namespace fs = std::filesystem;

namespace {

const fs::path& savePath() {
    static const fs::path path = lk::fuzz::runFolder("lk-fuzz-save") / "save.data";
    return path;
}

std::string readAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void store(lua_State* L, const std::string& value, const std::string& key) {
    lua_getglobal(L, "database");
    lua_getfield(L, -1, "storeValueForKey");
    lua_pushlstring(L, value.data(), value.size());
    lua_pushlstring(L, key.data(), key.size());
    if (lua_pcall(L, 2, 0, 0) != 0) std::abort();
    lua_settop(L, 0);
}

std::optional<std::string> load(lua_State* L, const std::string& key) {
    lua_getglobal(L, "database");
    lua_getfield(L, -1, "loadValueForKey");
    lua_pushlstring(L, key.data(), key.size());
    if (lua_pcall(L, 1, 1, 0) != 0) std::abort();
    std::optional<std::string> result;
    size_t length = 0;
    if (const char* text = lua_tolstring(L, -1, &length)) result.emplace(text, length);
    lua_settop(L, 0);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& path = savePath();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(path.string() + suffix);

    lk::fuzz::Input input(data, size);
    uint8_t mode = input.byte();
    std::string original;
    bool existing = (mode & 1) != 0;
    if (existing) {
        size_t length = input.byte() | static_cast<size_t>(input.byte()) << 8;
        original = input.bytes(length);
        std::ofstream(path, std::ios::binary)
            .write(original.data(), static_cast<std::streamsize>(original.size()));
    }
    // A file SQLite would take for an empty database (shorter than its smallest page)
    // is no database either.
    bool notDatabase =
        existing && !original.empty() && (original.rfind("SQLite format 3", 0) != 0 || original.size() < 512);

    lua_State* L = luaL_newstate();
    LKDatabase* database = LKDatabaseOpen(path.c_str());
    LKDatabaseLoadLib(database, L);
    lua_settop(L, 0);

    std::map<std::string, std::string> stored;
    for (int calls = 0; !input.empty() && calls < 16; ++calls) {
        std::string key(input.text(48u));
        if ((input.byte() & 1) != 0) {
            std::string value(input.text(48u));
            store(L, value, key);
            stored[key] = value;
        } else {
            std::optional<std::string> value = load(L, key);
            // Only a file that started absent is known to hold exactly what was stored.
            if (!existing) {
                auto found = stored.find(key);
                if (found == stored.end() ? value.has_value() : value != found->second) std::abort();
            }
        }
    }
    LKDatabaseClose(database);
    lua_close(L);
    if (notDatabase && readAll(path) != original) std::abort();
    return 0;
}
