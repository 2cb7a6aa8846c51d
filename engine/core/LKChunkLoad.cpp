#include "engine/core/LKChunkLoad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr uint64_t budgetMargin = uint64_t{16} << 20;
constexpr uint64_t budgetPerFileByte = 32;

// Passes every request on to the state's own allocator, refusing growth past
// the budget. Shrinks and frees always go through: Lua assumes they succeed.
struct CappedAllocator {
    lua_Alloc allocate;
    void* context;
    int64_t budget;
    int64_t grown = 0;
    bool refused = false;

    static void* call(void* self, void* block, size_t oldSize, size_t newSize) {
        auto* cap = static_cast<CappedAllocator*>(self);
        size_t held = block ? oldSize : 0;
        // Unsigned: a damaged chunk can ask for sizes that do not fit a signed count.
        if (newSize > held) {
            int64_t left = cap->budget - cap->grown;
            if (left <= 0 || newSize - held > static_cast<uint64_t>(left)) {
                cap->refused = true;
                return nullptr;
            }
        }
        void* result = cap->allocate(cap->context, block, oldSize, newSize);
        if (result != nullptr || newSize == 0)
            cap->grown += static_cast<int64_t>(newSize) - static_cast<int64_t>(held);
        return result;
    }
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

int fail(lua_State* L, const std::string& message) {
    lua_pushstring(L, message.c_str());
    return LUA_ERRFILE;
}

// The whole file, or an empty string with why set.
std::string readRegularFile(const char* path, std::string* why) {
    // Non-blocking, so that opening a FIFO returns at once and fstat can refuse it.
    FileDescriptor fd(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || fstat(fd.get(), &info) != 0) {
        *why = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return {};
    }
    if (S_ISDIR(info.st_mode))
        *why = std::string(path) + " is a folder, not a file";
    else if (!S_ISREG(info.st_mode))
        *why = std::string(path) + " is not a regular file (a FIFO, socket or device)";
    else if (static_cast<uint64_t>(info.st_size) > LKMaxChunkFileBytes)
        *why = std::string(path) + " is over " + std::to_string(LKMaxChunkFileBytes >> 20) + " MiB";
    if (!why->empty()) return {};
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

// Lua skips a first line starting with "#" (a shebang), keeping its newline
// for line numbers unless a compiled chunk follows.
size_t chunkStart(const std::string& bytes) {
    if (bytes.empty() || bytes[0] != '#') return 0;
    size_t newline = bytes.find('\n');
    if (newline == std::string::npos) return bytes.size();
    return newline + 1 < bytes.size() && bytes[newline + 1] == LUA_SIGNATURE[0] ? newline + 1 : newline;
}

} // namespace

uint64_t LKChunkLoadBudget(uint64_t fileBytes) { return budgetMargin + budgetPerFileByte * fileBytes; }

int LKLoadChunkFile(lua_State* L, const char* path) {
    if (path == nullptr) return fail(L, "no engine script given");
    std::string why;
    std::string bytes = readRegularFile(path, &why);
    if (!why.empty()) return fail(L, why);

    CappedAllocator cap{nullptr, nullptr, static_cast<int64_t>(LKChunkLoadBudget(bytes.size()))};
    cap.allocate = lua_getallocf(L, &cap.context);
    lua_setallocf(L, CappedAllocator::call, &cap);
    size_t start = chunkStart(bytes);
    std::string name = std::string("@") + path;
    int status = luaL_loadbuffer(L, bytes.data() + start, bytes.size() - start, name.c_str());
    lua_setallocf(L, cap.allocate, cap.context);
    if (status == LUA_ERRMEM && cap.refused) {
        lua_pop(L, 1);
        lua_pushfstring(L, "%s: asks for more memory than a file of %d bytes can describe (a damaged chunk)",
                        path, static_cast<int>(bytes.size()));
    }
    return status;
}
