#include "player/bundle/LKZippedGame.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t maxEntryName = 255;
constexpr int unixHost = 3;

struct ArchiveCloser {
    void operator()(void* archive) const { unzClose(archive); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

struct Entry {
    std::string name;
    bool folder;
};

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool hasParentComponent(const std::string& name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !isSeparator(name[end])) ++end;
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

bool isAbsolute(const std::string& name) {
    return (!name.empty() && isSeparator(name[0])) || (name.size() > 1 && name[1] == ':');
}

bool isSymlink(const unz_file_info& info) {
    if ((info.version >> 8) != unixHost) return false;
    return ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

// Every entry of the archive, or the reason to refuse it.
std::string scan(unzFile archive, std::vector<Entry>& entries) {
    int status = unzGoToFirstFile(archive);
    while (status == UNZ_OK) {
        unz_file_info info;
        if (unzGetCurrentFileInfo(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return "unreadable entry";
        std::string name(info.size_filename, '\0');
        if (unzGetCurrentFileInfo(archive, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
            return "unreadable entry";
        if (name.size() > maxEntryName)
            return "an entry's name is over 255 bytes: " + name.substr(0, 60) + "...";
        if (name.find('\0') != std::string::npos) return "an entry's name holds a NUL byte";
        if (isAbsolute(name)) return "entry with an absolute name: " + name;
        if (hasParentComponent(name)) return "entry with \"..\" in its name: " + name;
        if (isSymlink(info)) return "entry is a symbolic link: " + name;
        entries.push_back({name, isSeparator(name.back())});
        status = unzGoToNextFile(archive);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE) return "damaged archive";
    if (entries.empty()) return "empty archive";
    return {};
}

std::string contentHash(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return {};
    struct AVSHA* sha = av_sha_alloc();
    if (sha == nullptr) return {};
    av_sha_init(sha, 256);
    std::vector<uint8_t> buffer(1 << 16);
    size_t read;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
        av_sha_update(sha, buffer.data(), read);
    uint8_t digest[32];
    av_sha_final(sha, digest);
    av_free(sha);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text += hex[byte >> 4];
        text += hex[byte & 0xf];
    }
    return text;
}

std::string normalised(std::string name) {
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    return name;
}

// Writes the current entry to a new file; never follows or replaces a link.
bool writeEntry(unzFile archive, const fs::path& target) {
    std::error_code ignored;
    fs::create_directories(target.parent_path(), ignored);
    if (unzOpenCurrentFile(archive) != UNZ_OK) return false;
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    char buffer[1 << 15];
    while (ok) {
        int read = unzReadCurrentFile(archive, buffer, sizeof(buffer));
        if (read == 0) break;
        if (read < 0 || write(fd, buffer, static_cast<size_t>(read)) != read) ok = false;
    }
    if (fd >= 0 && close(fd) != 0) ok = false;
    if (unzCloseCurrentFile(archive) != UNZ_OK) ok = false;
    return ok;
}

bool extract(unzFile archive, const std::vector<Entry>& entries, const fs::path& destination) {
    if (unzGoToFirstFile(archive) != UNZ_OK) return false;
    for (size_t i = 0; i < entries.size(); ++i) {
        fs::path target = destination / normalised(entries[i].name);
        std::error_code error;
        if (entries[i].folder) {
            fs::create_directories(target, error);
            if (error) return false;
        } else if (!writeEntry(archive, target)) {
            return false;
        }
        if (i + 1 < entries.size() && unzGoToNextFile(archive) != UNZ_OK) return false;
    }
    return true;
}

bool isDirectory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The game inside an extracted archive: a ".app" bundle or a folder holding an
// engine script, at the top or one folder down.
std::string findGame(const fs::path& root) {
    std::vector<fs::path> candidates{root};
    std::error_code error;
    std::vector<fs::path> children;
    for (const auto& entry : fs::directory_iterator(root, error)) {
        if (entry.is_directory(error) && entry.path().filename() != "__MACOSX")
            children.push_back(entry.path());
    }
    std::sort(children.begin(), children.end());
    candidates.insert(candidates.end(), children.begin(), children.end());
    for (const fs::path& folder : candidates) {
        if (folder.extension() == ".app" && isDirectory(folder / "Contents")) return folder.string();
        if (fs::exists(folder / "engine64.luo", error)) return folder.string();
    }
    for (const fs::path& folder : children) {
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.path().extension() == ".app" && isDirectory(entry.path() / "Contents"))
                return entry.path().string();
        }
    }
    return {};
}

} // namespace

bool LKIsZipArchive(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file || isDirectory(path)) return false;
    unsigned char magic[4] = {};
    return std::fread(magic, 1, 4, file.get()) == 4 && magic[0] == 'P' && magic[1] == 'K' && magic[2] == 3 &&
           magic[3] == 4;
}

std::string LKZippedGameCacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/larkspin";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/.cache/larkspin";
}

LKZippedGame LKOpenZippedGame(const std::string& archivePath) {
    auto refuse = [&](const std::string& why) { return LKZippedGame{{}, archivePath + ": " + why}; };
    Archive archive(unzOpen(archivePath.c_str()));
    if (!archive) return refuse("not a readable zip archive");
    std::vector<Entry> entries;
    std::string problem = scan(archive.get(), entries);
    if (!problem.empty()) return refuse("refused: " + problem);

    std::string hash = contentHash(archivePath);
    if (hash.empty()) return refuse("cannot be read");
    fs::path cache = LKZippedGameCacheFolder();
    fs::path done = cache / hash;
    if (!isDirectory(done)) {
        fs::path partial = cache / (hash + ".tmp");
        std::error_code error;
        fs::remove_all(partial, error);
        fs::create_directories(partial, error);
        if (error) return refuse("cannot create " + partial.string() + ": " + error.message());
        if (!extract(archive.get(), entries, partial)) {
            fs::remove_all(partial, error);
            return refuse("extraction failed (damaged archive or full disk)");
        }
        fs::rename(partial, done, error);
        if (error && !isDirectory(done))
            return refuse("cannot rename " + partial.string() + ": " + error.message());
        fs::remove_all(partial, error);
    }
    std::string game = findGame(done);
    if (game.empty()) return refuse("holds no .app bundle or engine script");
    return {game, {}};
}
