#include "engine/services/LKExtract.h"

#include <minizip/unzip.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

#include "engine/services/LKArchiveLimits.h"
#include "platform/threading/Log.h"

namespace {

constexpr size_t nameBufferSize = 256;
constexpr size_t copyBufferSize = 8192;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Archives made on other systems may use "\" between folders, so both separators
// count when deciding whether a name could leave the destination.
bool leavesDestination(std::string_view name) {
    if (!name.empty() && isSeparator(name.front())) return true;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !isSeparator(name[end])) ++end;
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

size_t lastSeparator(std::string_view name) {
    for (size_t i = name.size(); i > 0; --i) {
        if (isSeparator(name[i - 1])) return i - 1;
    }
    return std::string_view::npos;
}

// Creates the folders of path, the name's folder part without the separator before
// the file name (one "/" at its end is dropped), one prefix at a time when the whole
// path cannot be made at once.
void createFolderPath(std::string path) {
    if (!path.empty() && path.back() == '/') path.pop_back();
    if (path.empty() || mkdir(path.c_str(), 0775) == 0) return;
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && !isSeparator(path[i])) continue;
        std::string prefix = path.substr(0, i);
        if (mkdir(prefix.c_str(), 0775) != 0 && errno == ENOENT) return;
    }
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using OutputFile = std::unique_ptr<FILE, FileCloser>;

OutputFile openOutput(const char* name) { return OutputFile(std::fopen(name, "wb")); }

// Copies the open entry's data to output; returns 0, a negative read error, or -1
// for a failed write or more bytes than declared.
int copyEntryData(unzFile archive, FILE* output, char* buffer, uint64_t declared) {
    uint64_t written = 0;
    for (;;) {
        int read = unzReadCurrentFile(archive, buffer, copyBufferSize);
        if (read == 0) return UNZ_OK;
        if (read < 0) return read;
        if (!LKWithinDeclaredSize(written, static_cast<uint64_t>(read), declared)) return -1;
        if (std::fwrite(buffer, 1, static_cast<size_t>(read), output) != static_cast<size_t>(read)) return -1;
    }
}

int extractFile(unzFile archive, const char* name, size_t separator, char* buffer, uint64_t declared) {
    int result = unzOpenCurrentFilePassword(archive, nullptr);
    if (result != UNZ_OK) return result;

    OutputFile output = openOutput(name);
    if (!output && separator != std::string_view::npos) {
        createFolderPath(std::string(name, separator));
        output = openOutput(name);
    }
    if (output) {
        result = copyEntryData(archive, output.get(), buffer, declared);
        if (std::fclose(output.release()) != 0 && result == UNZ_OK) result = -1;
    }
    int closeResult = unzCloseCurrentFile(archive);
    return result == UNZ_OK ? closeResult : result;
}

int extractCurrentEntry(unzFile archive) {
    char name[nameBufferSize];
    unz_file_info64 info;
    int result = unzGetCurrentFileInfo64(archive, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
    if (result != UNZ_OK) return result;
    // A name longer than the buffer is cut to its first 255 bytes.
    name[sizeof(name) - 1] = '\0';

    std::unique_ptr<char[]> buffer(new (std::nothrow) char[copyBufferSize]);
    if (!buffer) return UNZ_INTERNALERROR;

    std::string_view entryName(name);
    if (leavesDestination(entryName)) return UNZ_OK;

    size_t separator = lastSeparator(entryName);
    std::string_view lastPart =
        separator == std::string_view::npos ? entryName : entryName.substr(separator + 1);
    if (lastPart.empty()) {
        mkdir(name, 0775);
        return UNZ_OK;
    }
    return extractFile(archive, name, separator, buffer.get(), info.uncompressed_size);
}

} // namespace

int LK_ExtractGameAtPath(const char* archivePath) {
    unzFile archive = unzOpen(archivePath);
    if (archive == nullptr) return 0;
    char here[4096];
    std::string problem =
        LKArchiveLimitProblem(archive, LKArchiveByteLimit(getcwd(here, sizeof(here)) ? here : "."));
    unz_global_info global;
    if (!problem.empty()) {
        lk::logFormat("%s is not unpacked: %s", archivePath, problem.c_str());
    } else if (unzGoToFirstFile(archive) == UNZ_OK && unzGetGlobalInfo(archive, &global) == UNZ_OK) {
        for (uLong i = 0; i < global.number_entry; ++i) {
            if (extractCurrentEntry(archive) != UNZ_OK) break;
            if (i + 1 < global.number_entry && unzGoToNextFile(archive) != UNZ_OK) break;
        }
    }
    unzClose(archive);
    return 0;
}
