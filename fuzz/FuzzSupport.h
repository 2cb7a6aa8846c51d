#pragma once
// Helpers shared by the fuzz targets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "engine/core/LKModules.h"

namespace lk::fuzz {

// One Lua state with the standard libraries and the xml module, kept for the run.
inline lua_State* xmlState() {
    static lua_State* L = [] {
        lua_State* state = luaL_newstate();
        luaL_openlibs(state);
        lua_pushcfunction(state, luaopen_LuaXML_lib);
        lua_call(state, 0, 0);
        return state;
    }();
    return L;
}

// A fresh private folder made once per run (named after prefix), left for the
// system's temporary-file cleaning.
inline std::filesystem::path runFolder(const char* prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

// Reads a fuzz input as bytes and length-prefixed texts; reads past the end give zeros
// and empty texts.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string_view bytes(size_t length) {
        if (length > size_ - at_) length = size_ - at_;
        std::string_view result(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return result;
    }
    // A text whose length is the next byte modulo limit.
    std::string_view text(unsigned limit = 256) { return bytes(byte() % limit); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace lk::fuzz
