#include "player/classes/LKFileTools.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>

extern char** environ;

namespace lk {

namespace {

const char* const zipProgram = "/usr/bin/zip";
const char* const unzipProgram = "/usr/bin/unzip";

std::string withoutTrailingSlashes(const std::string& path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    return path.substr(0, end);
}

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// An open file descriptor, closed when it goes; -1 when none.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

bool copyContents(int from, int to) {
    char buffer[65536];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof(buffer));
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t written = 0; written < got;) {
            ssize_t put = write(to, buffer + written, static_cast<size_t>(got - written));
            if (put < 0 && errno != EINTR) return false;
            if (put > 0) written += put;
        }
    }
}

// Moves the regular files and folders of source, a folder of our own, into
// destination (-1 to move nothing, only to make source removable). Links and special
// files are left behind. Nothing already in the destination is replaced, and no
// link there is followed: a folder that is a link is not entered.
void moveEntries(int source, int destination) {
    int listing = dup(source);
    DIR* folder = listing >= 0 ? fdopendir(listing) : nullptr;
    if (folder == nullptr) {
        if (listing >= 0) close(listing);
        return;
    }
    while (const dirent* entry = readdir(folder)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info;
        if (fstatat(source, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            // The archive may have stored folders we could not enter or empty.
            fchmodat(source, entry->d_name, 0700, 0);
            FileDescriptor from(openat(source, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
            if (!from.valid()) continue;
            int to = -1;
            if (destination >= 0) {
                mkdirat(destination, entry->d_name, (info.st_mode & 0777) | 0700);
                to = openat(destination, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            }
            FileDescriptor inside(to);
            moveEntries(from.get(), inside.get());
        } else if (S_ISREG(info.st_mode) && destination >= 0) {
            fchmodat(source, entry->d_name, 0600, 0);
            FileDescriptor from(openat(source, entry->d_name, O_RDONLY | O_NOFOLLOW));
            FileDescriptor to(openat(destination, entry->d_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                                     info.st_mode & 0777));
            if (from.valid() && to.valid()) copyContents(from.get(), to.get());
        }
    }
    closedir(folder);
}

} // namespace

std::string LKFileTools::safeOperand(const std::string& operand) {
    return operand.starts_with('-') ? "./" + operand : operand;
}

std::string LKFileTools::lastPathComponent(const std::string& path) {
    std::string trimmed = withoutTrailingSlashes(path);
    if (trimmed == "/") return trimmed;
    size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string LKFileTools::deletingLastPathComponent(const std::string& path) {
    std::string trimmed = withoutTrailingSlashes(path);
    if (trimmed == "/") return trimmed;
    size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return withoutTrailingSlashes(trimmed.substr(0, slash));
}

int LKFileTools::runProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& workingDirectory) {
    FileActions actions;
    // A tool that asks a question (unzip over existing files) reads end of input
    // instead of waiting on the player's terminal.
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    if (!workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(actions.get(), workingDirectory.c_str());

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool LKFileTools::zipItemAtPath(const std::string& source, const std::string& archive) {
    runProgram(zipProgram, {"-r", safeOperand(archive), safeOperand(lastPathComponent(source))},
               deletingLastPathComponent(source));
    return true;
}

// unzip restores links from the archive, and would write through a link already at
// the destination, so it unpacks into a fresh private folder and only regular files
// and folders are moved on from there.
bool LKFileTools::unzipItemAtPath(const std::string& archive, const std::string& destination) {
    std::error_code error;
    std::string staging = (std::filesystem::temp_directory_path(error) / "larkspin-unzip-XXXXXX").string();
    if (error || mkdtemp(staging.data()) == nullptr) return true;
    runProgram(unzipProgram, {safeOperand(archive), "-d", staging});

    FileDescriptor unpacked(open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    bool empty = std::filesystem::is_empty(staging, error);
    if (unpacked.valid() && !error && !empty) {
        if (!destination.empty()) std::filesystem::create_directories(destination, error);
        FileDescriptor target(open(destination.empty() ? "." : destination.c_str(), O_RDONLY | O_DIRECTORY));
        moveEntries(unpacked.get(), target.get());
    }
    std::filesystem::remove_all(staging, error);
    return true;
}

bool LKFileTools::createDirectoryIfNotExists(const std::string& path) {
    struct stat existing;
    if (lstat(path.c_str(), &existing) == 0) return false;
    return mkdir(path.c_str(), 0777) == 0;
}

} // namespace lk
