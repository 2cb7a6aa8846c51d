#include "engine/services/LKArchiveLimits.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "engine/services/LKPrintable.h"

namespace fs = std::filesystem;

namespace {

struct EntryData {
    uint64_t start;  // offset of the compressed bytes in the archive
    uint64_t length; // compressed size
    std::string name;
};

std::string sizeText(uint64_t bytes) {
    constexpr uint64_t mebibyte = uint64_t{1} << 20;
    return std::to_string((bytes + mebibyte - 1) / mebibyte) + " MiB";
}

std::string entryName(unzFile archive, unz_file_info64& info) {
    if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return {};
    std::string name(std::min<uLong>(info.size_filename, 255), '\0');
    unzGetCurrentFileInfo64(archive, &info, name.data(), name.size(), nullptr, 0, nullptr, 0);
    return lk::printable(name);
}

// Two entries whose compressed bytes overlap: the same local header read twice,
// or one stream quoted by another.
std::string sharedDataProblem(std::vector<EntryData>& data) {
    std::sort(data.begin(), data.end(),
              [](const EntryData& a, const EntryData& b) { return a.start < b.start; });
    for (size_t i = 1; i < data.size(); ++i) {
        const EntryData& before = data[i - 1];
        if (data[i].start == before.start)
            return "entries " + before.name + " and " + data[i].name + " share one local header";
        if (data[i].start < before.start + before.length)
            return "entries " + before.name + " and " + data[i].name + " overlap";
    }
    return {};
}

} // namespace

uint64_t LKArchiveByteLimit(const std::string& destination) {
    fs::path existing = destination;
    std::error_code error;
    while (!existing.empty() && !fs::exists(existing, error) && existing != existing.parent_path())
        existing = existing.parent_path();
    struct statvfs space {};
    if (existing.empty() || statvfs(existing.c_str(), &space) != 0) return LKMaxArchiveBytes;
    uint64_t available = uint64_t{space.f_bavail} * space.f_frsize;
    uint64_t usable = available > LKArchiveFreeSpaceMargin ? available - LKArchiveFreeSpaceMargin : 0;
    return std::min(usable, LKMaxArchiveBytes);
}

int LKGoToNextArchiveEntry(unzFile archive, uint64_t index) {
    constexpr uint64_t overflowedCount = 0xffff;
    int status = unzGoToNextFile(archive);
    if (status == UNZ_OK || index + 1 != overflowedCount) return status;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(archive, &global) != UNZ_OK || global.number_entry != overflowedCount)
        return status;
    return UNZ_END_OF_LIST_OF_FILE;
}

std::string LKArchiveLimitProblem(unzFile archive, uint64_t byteLimit) {
    unz_global_info64 global;
    if (unzGetGlobalInfo64(archive, &global) != UNZ_OK) return "damaged archive";
    auto tooMany = [](const std::string& count) {
        return count + " entries; at most " + std::to_string(LKMaxArchiveEntries) + " are unpacked";
    };
    if (global.number_entry > LKMaxArchiveEntries) return tooMany(std::to_string(global.number_entry));

    std::vector<EntryData> data;
    uint64_t declared = 0;
    int status = unzGoToFirstFile(archive);
    while (status == UNZ_OK) {
        if (data.size() == LKMaxArchiveEntries) return tooMany("over " + std::to_string(LKMaxArchiveEntries));
        unz_file_info64 info;
        std::string name = entryName(archive, info);
        declared += info.uncompressed_size;
        if (info.uncompressed_size > byteLimit || declared > byteLimit)
            return "its entries declare over " + sizeText(byteLimit) + " (the most unpacked here)";
        if (unzOpenCurrentFile(archive) != UNZ_OK) return "damaged entry " + name;
        data.push_back({unzGetCurrentFileZStreamPos64(archive), info.compressed_size, name});
        unzCloseCurrentFile(archive);
        status = LKGoToNextArchiveEntry(archive, data.size() - 1);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE) return "damaged archive";
    return sharedDataProblem(data);
}
