#include "player/app/LKBundleArgument.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "player/bundle/LKZippedGame.h"

std::string LKBundleArgumentProblem(const std::string& path) {
    if (path.empty()) return "no game bundle at ''";
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "no game bundle at " + path + ": nothing is there";
        return "no game bundle at " + path + ": " + std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) return {};
    if (LKIsZipArchive(path)) return {};
    std::string suffix = std::filesystem::path(path).extension().string();
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (suffix == ".zip") return path + " is named .zip but is not a zip archive (damaged or cut short?)";
    return path + " is a file, not a game bundle: give a Name.app folder, a resources folder or a zip";
}
