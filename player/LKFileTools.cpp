#include "player/LKFileTools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>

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

bool LKFileTools::unzipItemAtPath(const std::string& archive, const std::string& destination) {
    runProgram(unzipProgram, {safeOperand(archive), "-d", safeOperand(destination)});
    return true;
}

bool LKFileTools::createDirectoryIfNotExists(const std::string& path) {
    struct stat existing;
    if (lstat(path.c_str(), &existing) == 0) return false;
    return mkdir(path.c_str(), 0777) == 0;
}

} // namespace lk
