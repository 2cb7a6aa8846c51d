#include "engine/services/LKGamePaths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/threading/Log.h"

namespace {

std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    char buffer[4096];
    if (getcwd(buffer, sizeof(buffer)) == nullptr) return path;
    return std::string(buffer) + "/" + path;
}

std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::vector<std::string> components(const std::string& relative) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        if (end > start) parts.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Lower-cased name to the folder's own name; the first in name order wins when
// two names differ only in case.
using FolderIndex = std::unordered_map<std::string, std::string>;

FolderIndex readFolder(const std::string& folder) {
    FolderIndex index;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return index;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) index.emplace(lowered(name), name);
    return index;
}

struct Resolver {
    std::mutex mutex;
    std::vector<std::string> roots;
    std::unordered_map<std::string, FolderIndex> folders;
    std::set<std::string> logged;

    // The folder's own name for a component, reading the folder again once when
    // the cached listing predates the file.
    const std::string* lookUp(const std::string& folder, const std::string& component) {
        std::string key = lowered(component);
        auto cached = folders.find(folder);
        if (cached != folders.end()) {
            auto found = cached->second.find(key);
            if (found != cached->second.end()) return &found->second;
        }
        FolderIndex& index = folders[folder] = readFolder(folder);
        auto found = index.find(key);
        return found == index.end() ? nullptr : &found->second;
    }

    std::string resolveBelow(const std::string& root, const std::string& relative) {
        std::string current = root;
        for (const std::string& part : components(relative)) {
            if (part == "." || part == "..") return {};
            std::string exact = current + "/" + part;
            if (exists(exact)) {
                current = exact;
                continue;
            }
            const std::string* name = lookUp(current, part);
            if (name == nullptr) return {};
            current += "/" + *name;
        }
        return current;
    }
};

Resolver& resolver() {
    static Resolver instance;
    return instance;
}

} // namespace

namespace lk {

void addGameRoot(const std::string& folder) {
    Resolver& r = resolver();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::string root = withoutTrailingSeparators(absolute(folder));
    if (std::find(r.roots.begin(), r.roots.end(), root) == r.roots.end()) r.roots.push_back(root);
}

void clearGameRoots() {
    Resolver& r = resolver();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.roots.clear();
    r.folders.clear();
    r.logged.clear();
}

std::string resolveGamePath(const std::string& path) {
    if (path.empty() || exists(path)) return path;
    Resolver& r = resolver();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::string full = absolute(path);
    for (const std::string& root : r.roots) {
        if (full.size() <= root.size() + 1 || full.compare(0, root.size(), root) != 0 ||
            full[root.size()] != '/')
            continue;
        std::string resolved = r.resolveBelow(root, full.substr(root.size() + 1));
        if (resolved.empty()) continue;
        if (r.logged.insert(path).second) {
            lk::logFormat("Opening %s as %s: the game names it in other letter case", path.c_str(),
                          resolved.c_str());
        }
        return resolved;
    }
    return path;
}

} // namespace lk
