#include "engine/services/LKResources.h"

#include <filesystem>
#include <mutex>

namespace lk {

namespace {

std::mutex folderMutex;
std::string& folder() {
    static std::string path;
    return path;
}

} // namespace

void setResourcesPath(const std::string& path) {
    std::lock_guard lock(folderMutex);
    folder() = path;
}

std::string resourcesPath() {
    std::lock_guard lock(folderMutex);
    return folder();
}

std::string pathForResource(const std::string& name, const std::string& type) {
    std::string base = resourcesPath();
    if (base.empty()) return {};
    std::filesystem::path path = std::filesystem::path(base) / (type.empty() ? name : name + "." + type);
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) ? path.string() : std::string();
}

} // namespace lk
