#include "player/bundle/LKZippedGame.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/services/LKArchiveLimits.h"
#include "engine/services/LKPrintable.h"
#include "platform/runtime/UserFolders.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t maxEntryName = 255;
constexpr int unixHost = 3;
// Written into an extraction's folder after its last entry, holding the
// archive's hash: a folder under the final name without it is unpacked again.
constexpr const char* completionMarker = ".larkspin-complete";

struct ArchiveCloser {
    void operator()(void* archive) const { unzClose(archive); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

struct Entry {
    std::string name;
    bool folder;
    uint64_t size; // as the archive's directory declares it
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

bool isSymlink(const unz_file_info64& info) {
    if ((info.version >> 8) != unixHost) return false;
    return ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

// Every entry of the archive, or the reason to refuse it.
std::string scan(unzFile archive, std::vector<Entry>& entries) {
    int status = unzGoToFirstFile(archive);
    while (status == UNZ_OK) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return "unreadable entry";
        std::string name(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(archive, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            return "unreadable entry";
        if (name.size() > maxEntryName)
            return "an entry's name is over 255 bytes: " + lk::printable(name.substr(0, 60)) + "...";
        if (name.find('\0') != std::string::npos) return "an entry's name holds a NUL byte";
        if (isAbsolute(name)) return "entry with an absolute name: " + lk::printable(name);
        if (hasParentComponent(name)) return "entry with \"..\" in its name: " + lk::printable(name);
        if (isSymlink(info)) return "entry is a symbolic link: " + lk::printable(name);
        entries.push_back({name, isSeparator(name.back()), info.uncompressed_size});
        status = LKGoToNextArchiveEntry(archive, entries.size() - 1);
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

// Writes the current entry to a new file; never follows or replaces a link, and
// stops at more bytes than the directory declared.
bool writeEntry(unzFile archive, const fs::path& target, uint64_t declared) {
    std::error_code ignored;
    fs::create_directories(target.parent_path(), ignored);
    if (unzOpenCurrentFile(archive) != UNZ_OK) return false;
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    char buffer[1 << 15];
    uint64_t written = 0;
    while (ok) {
        int read = unzReadCurrentFile(archive, buffer, sizeof(buffer));
        if (read == 0) break;
        if (read < 0 || !LKWithinDeclaredSize(written, static_cast<uint64_t>(read), declared) ||
            write(fd, buffer, static_cast<size_t>(read)) != read)
            ok = false;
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
        } else if (!writeEntry(archive, target, entries[i].size)) {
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

std::string readMarker(const fs::path& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    char text[80];
    ssize_t read = ::read(fd, text, sizeof(text));
    close(fd);
    return read > 0 ? std::string(text, static_cast<size_t>(read)) : std::string();
}

bool isComplete(const fs::path& folder, const std::string& hash) {
    return isDirectory(folder) && readMarker(folder / completionMarker) == hash + "\n";
}

bool writeMarker(const fs::path& folder, const std::string& hash) {
    int fd = open((folder / completionMarker).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                  0644);
    if (fd < 0) return false;
    std::string text = hash + "\n";
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && written;
}

// A folder of this start's own, removed with what it holds unless kept.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const fs::path& pattern) {
        std::string name = pattern.string();
        if (mkdtemp(name.data()) != nullptr) path_ = name;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const fs::path& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    fs::path path_;
};

// Held while a start replaces an unfinished folder under the final name, so two
// starts never remove each other's finished work. The lock file goes with the
// lock; a start that locked a file already removed locks the new one.
class CacheLock {
public:
    explicit CacheLock(const fs::path& path) : path_(path) {
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0) return;
            struct stat locked {
            }, named{};
            if (flock(fd, LOCK_EX) == 0 && fstat(fd, &locked) == 0 && stat(path.c_str(), &named) == 0 &&
                locked.st_ino == named.st_ino && locked.st_dev == named.st_dev)
                fd_ = fd;
            else
                close(fd);
        }
    }
    ~CacheLock() {
        if (fd_ < 0) return;
        unlink(path_.c_str());
        close(fd_);
    }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    fs::path path_;
    int fd_ = -1;
};

// Moves a finished extraction to its final name; a start that finds another's
// finished folder there uses that one and drops its own. Empty on success.
std::string install(TemporaryFolder& partial, const fs::path& done, const std::string& hash) {
    CacheLock lock(done.string() + ".lock");
    if (!lock.held()) return "cannot lock " + done.string() + ".lock: " + std::strerror(errno);
    if (isComplete(done, hash)) return {};
    std::error_code error;
    // An unfinished folder, or a file, under the final name: what an
    // interrupted or older start left.
    fs::remove_all(done, error);
    fs::rename(partial.path(), done, error);
    if (error) return "cannot move the unpacked game to " + done.string() + ": " + error.message();
    partial.keep();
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
    return lk::userFolder("XDG_CACHE_HOME", ".cache").value_or("/tmp/.cache") + "/larkspin";
}

LKZippedGame LKOpenZippedGame(const std::string& archivePath) {
    auto refuse = [&](const std::string& why) { return LKZippedGame{{}, archivePath + ": " + why}; };
    Archive archive(unzOpen(archivePath.c_str()));
    if (!archive) return refuse("not a readable zip archive");
    std::string hash = contentHash(archivePath);
    if (hash.empty()) return refuse("cannot be read");
    fs::path cache = LKZippedGameCacheFolder();
    fs::path done = cache / hash;
    // Free space counts only when there is something to write.
    bool complete = isComplete(done, hash);
    uint64_t byteLimit = complete ? LKMaxArchiveBytes : LKArchiveByteLimit(cache.string());
    std::string problem = LKArchiveLimitProblem(archive.get(), byteLimit);
    if (!problem.empty()) return refuse("refused: " + problem);
    std::vector<Entry> entries;
    problem = scan(archive.get(), entries);
    if (!problem.empty()) return refuse("refused: " + problem);

    if (!complete) {
        std::error_code error;
        fs::create_directories(cache, error);
        TemporaryFolder partial(cache / (hash + ".tmp-XXXXXX"));
        if (partial.path().empty())
            return refuse("cannot create a folder in " + cache.string() + ": " + std::strerror(errno));
        if (!extract(archive.get(), entries, partial.path()) || !writeMarker(partial.path(), hash))
            return refuse("extraction failed (damaged archive or full disk)");
        problem = install(partial, done, hash);
        if (!problem.empty()) return refuse(problem);
    }
    std::string game = findGame(done);
    if (game.empty()) return refuse("holds no .app bundle or engine script");
    return {game, {}};
}
