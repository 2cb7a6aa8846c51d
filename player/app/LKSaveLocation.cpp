#include "player/app/LKSaveLocation.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/runtime/UserFolders.h"
#include "platform/threading/Log.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t maxNameBytes = 255;
const char* const saveFileName = "save.data";

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// A stable hash (FNV-1a, 64 bits) as 16 hex digits: std::hash may differ between builds.
std::string hashText(const std::string& text) {
    unsigned long long hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", hash);
    return digits;
}

std::string safeFileName(std::string name) {
    for (char& c : name) {
        if (c == '/' || c == '\0') c = '_';
    }
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    if (name.size() <= maxNameBytes) return name;
    std::string suffix = "-" + hashText(name);
    std::size_t cut = maxNameBytes - suffix.size();
    while (cut > 0 && isContinuationByte(name[cut])) --cut;
    return name.substr(0, cut) + suffix;
}

// The save file and the journal files SQLite may keep beside it.
void moveSaveFiles(const fs::path& from, const fs::path& to, std::error_code& error) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        fs::path source = from.string() + suffix;
        if (!fs::exists(source, error)) continue;
        fs::rename(source, to.string() + suffix, error);
        if (error) return;
    }
}

} // namespace

std::string LKSaveFolderName(const std::string& identifier, const std::string& bundleName,
                             const std::string& folderName) {
    for (const std::string* name : {&identifier, &bundleName}) {
        if (!name->empty()) return safeFileName(*name);
    }
    return safeFileName(folderName);
}

std::string LKBundleFolderName(const std::string& bundlePath) {
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::absolute(bundlePath, error), error);
    if (error) path = fs::path(bundlePath).lexically_normal();
    if (path.filename().empty()) path = path.parent_path();
    return path.extension() == ".app" ? path.stem().string() : path.filename().string();
}

std::optional<std::string> LKDataHome() { return lk::userFolder("XDG_DATA_HOME", ".local/share"); }

std::string LKPrepareSaveFile(const std::string& dataHome, const std::string& folder,
                              const std::string& oldName) {
    fs::path target = fs::path(dataHome) / "larkspin" / folder;
    std::error_code error;
    // A fresh account may lack the data folder itself; a failure shows when the store opens.
    fs::create_directories(target, error);
    fs::path file = target / saveFileName;
    // "." and ".." were the names of every game started from its own folder: whose
    // values those are cannot be told, so they stay where they are.
    if (oldName.empty() || oldName == "." || oldName == ".." || fs::exists(file, error)) return file.string();
    fs::path oldFolder = fs::path(dataHome) / safeFileName(oldName);
    fs::path oldFile = oldFolder / saveFileName;
    if (!fs::is_regular_file(oldFile, error)) return file.string();
    moveSaveFiles(oldFile, file, error);
    if (error) {
        lk::logFormat("Saved values stay at %s: cannot move them to %s (%s)", oldFile.c_str(), file.c_str(),
                      error.message().c_str());
        return oldFile.string();
    }
    fs::remove(oldFolder, error); // only when nothing else is left in it
    lk::logFormat("Moved the saved values from %s to %s", oldFile.c_str(), file.c_str());
    return file.string();
}
