// Feeds each input to xml.loadString in one long-lived Lua state with the xml module.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua_State* L = lk::fuzz::xmlState();
    lua_getglobal(L, "xml");
    lua_getfield(L, -1, "loadString");
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    // The reader raises no Lua errors; one here is a fault of its own.
    if (lua_pcall(L, 1, 1, 0) != 0) std::abort();
    lua_settop(L, 0);
    lua_gc(L, LUA_GCSTEP, 64);
    return 0;
}
