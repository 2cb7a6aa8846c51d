#include "engine/core/LKChunkHeader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine/core/LKChunkLoad.h"
#include "engine/core/lua.hpp"

namespace {

constexpr unsigned char signature[] = {0x1b, 'L', 'u', 'a'};
constexpr size_t headerSize = 12;

enum HeaderByte : size_t {
    version = 4,
    format = 5,
    endianness = 6,
    intSize = 7,
    sizeTSize = 8,
    instructionSize = 9,
    numberSize = 10,
    integralNumbers = 11,
};

std::string sizeProblem(const char* what, unsigned found, unsigned expected) {
    return "compiled for " + std::to_string(found) + "-byte " + what +
           "; this player reads games built with " + std::to_string(expected) + "-byte " + what;
}

std::string headerMismatch(const unsigned char* bytes, size_t size) {
    if (size < sizeof(signature) || std::memcmp(bytes, signature, sizeof(signature)) != 0) return {};
    if (size < headerSize) return "truncated chunk header (" + std::to_string(size) + " bytes)";
    if (bytes[version] != 0x51) {
        char found[8];
        std::snprintf(found, sizeof(found), "%u.%u", bytes[version] >> 4, bytes[version] & 0xf);
        return std::string("compiled for Lua ") + found + "; this player reads Lua 5.1 chunks";
    }
    if (bytes[format] != 0)
        return "compiled in a non-standard chunk format; this player reads the standard one";
    if (bytes[endianness] != 1)
        return "compiled for big-endian machines; this player reads little-endian games";
    if (bytes[numberSize] != 4) return sizeProblem("numbers", bytes[numberSize], 4);
    if (bytes[integralNumbers] != 0)
        return "compiled for integer numbers; this player reads games built with float numbers";
    if (bytes[sizeTSize] != 8) return sizeProblem("sizes (size_t)", bytes[sizeTSize], 8);
    if (bytes[intSize] != 4) return sizeProblem("integers", bytes[intSize], 4);
    if (bytes[instructionSize] != 4) return sizeProblem("instructions", bytes[instructionSize], 4);
    return {};
}

} // namespace

std::string LKChunkHeaderProblem(const unsigned char* bytes, size_t size) {
    std::string problem = headerMismatch(bytes, size);
    return problem.empty() ? problem : problem + "; compile it with larkspin-luac";
}

std::string LKChunkFileProblem(const char* path) {
    // Non-blocking and regular files only: a FIFO is the loader's to refuse.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat info {};
    unsigned char header[headerSize];
    ssize_t got = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? read(fd, header, sizeof(header)) : -1;
    close(fd);
    return got < 0 ? std::string() : LKChunkHeaderProblem(header, static_cast<size_t>(got));
}

std::string LKChunkLoadProblem(const char* path) {
    std::string problem = LKChunkFileProblem(path);
    if (!problem.empty()) return problem;
    lua_State* L = luaL_newstate();
    if (L == nullptr) return "out of memory";
    if (LKLoadChunkFile(L, path) != 0) {
        const char* message = lua_tostring(L, -1);
        problem = message != nullptr ? message : "does not load";
    }
    lua_close(L);
    return problem;
}
