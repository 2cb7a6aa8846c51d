#include "player/bundle/LKBundle.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/services/LKGamePaths.h"
#include "player/bundle/LKPlistShape.h"

namespace fs = std::filesystem;

namespace lk {

namespace {

bool isDirectory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Entry names of a folder, sorted; empty when it cannot be listed.
std::vector<std::string> sortedEntries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file of name in folder: the exact name, else one differing in letter case
// only, found by the game path resolver (the bundle is one of its roots).
std::optional<std::string> findEntry(const fs::path& folder, const std::string& name, bool wantFolder) {
    std::string found = lk::resolveGamePath((folder / name).string());
    bool fits = wantFolder ? isDirectory(found) : isFile(found);
    return fits ? std::optional<std::string>(found) : std::nullopt;
}

// The file's bytes, or why not; a file over the plist limit is not read.
std::string readPlistFile(const fs::path& path, std::string* bytes) {
    std::error_code error;
    std::uintmax_t size = fs::file_size(path, error);
    if (error) return "not a readable property list";
    if (!plistSizeProblem(size).empty()) return plistSizeProblem(size);
    std::ifstream in(path, std::ios::binary);
    if (in) bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in || in.bad()) return "not a readable property list";
    return plistShapeProblem(*bytes);
}

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};

} // namespace

bool readBundleName(std::string_view plistBytes, std::string* name) {
    return readBundleString(plistBytes, "CFBundleName", name);
}

bool readBundleString(std::string_view plistBytes, const char* key, std::string* name) {
    name->clear();
    if (plistBytes.empty() || !plistShapeProblem(plistBytes).empty()) return false;
    plist_t raw = nullptr;
    plist_from_memory(plistBytes.data(), static_cast<uint32_t>(plistBytes.size()), &raw);
    std::unique_ptr<void, PlistFree> root(raw);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return false;
    plist_t item = plist_dict_get_item(root.get(), key);
    if (item && plist_get_node_type(item) == PLIST_STRING) {
        // Not plist_get_string_val: it aborts on a string holding a zero byte.
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(item, &length);
        if (text) *name = std::string(text, std::strlen(text));
    }
    return true;
}

std::optional<Bundle> Bundle::open(const std::string& path, std::string* error) {
    fs::path root(path);
    if (!isDirectory(root)) {
        *error = "no game bundle at " + path + " (not a folder)";
        return std::nullopt;
    }
    Bundle bundle;
    bundle.path_ = path;
    lk::addGameRoot(path);
    fs::path plist;
    if (isDirectory(root / "Contents" / "Resources")) {
        bundle.resourcesPath_ = (root / "Contents" / "Resources").string();
        plist = root / "Contents" / "Info.plist";
    } else {
        bundle.resourcesPath_ = root.string();
        plist = root / "Info.plist";
    }
    if (fs::exists(plist)) {
        std::string bytes;
        std::string problem = readPlistFile(plist, &bytes);
        if (problem.empty() && !readBundleName(bytes, &bundle.name_))
            problem = "not a readable property list";
        if (!problem.empty()) {
            *error = "cannot read " + plist.string() + " (" + problem + ")";
            return std::nullopt;
        }
        bundle.infoName_ = bundle.name_;
        readBundleString(bytes, "CFBundleIdentifier", &bundle.identifier_);
        readBundleString(bytes, "CFBundleIconFile", &bundle.iconFile_);
    }
    if (bundle.name_.empty()) {
        fs::path folder = root.filename().empty() ? root.parent_path().filename() : root.filename();
        bundle.name_ = folder.extension() == ".app" ? folder.stem().string() : folder.string();
    }
    return bundle;
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type) const {
    return findEntry(resourcesPath_, type.empty() ? name : name + "." + type, false);
}

std::vector<std::string> Bundle::pathsForResourcesOfType(const std::string& type) const {
    std::vector<std::string> paths;
    const std::string suffix = "." + type;
    for (const std::string& entry : sortedEntries(resourcesPath_)) {
        if (entry.size() > suffix.size() &&
            entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0) {
            paths.push_back((fs::path(resourcesPath_) / entry).string());
        }
    }
    return paths;
}

std::optional<std::string> Bundle::localizationTablePath(const std::string& language) const {
    const std::string file = "Localizable.strings";
    if (auto found = findEntry(resourcesPath_, file, false)) return found;
    for (const std::string& folder :
         {language, std::string("en"), std::string("English"), std::string("Base")}) {
        if (folder.empty()) continue;
        if (auto lproj = findEntry(resourcesPath_, folder + ".lproj", true)) {
            if (auto found = findEntry(*lproj, file, false)) return found;
        }
    }
    return std::nullopt;
}

std::string userLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string locale(value);
        if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return "en";
        std::string language = locale.substr(0, locale.find_first_of("_.@"));
        // Only a plain language code becomes part of a folder name.
        bool plain = !language.empty() && language.size() <= 8 &&
                     std::all_of(language.begin(), language.end(),
                                 [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
        return plain ? language : "en";
    }
    return "en";
}

std::optional<std::string> installedDemoPath(const std::string& executableDir) {
    fs::path dir(executableDir);
    for (const fs::path& candidate :
         {dir / ".." / "demo" / "Demo.app", dir / ".." / "share" / "larkspin" / "Demo.app"}) {
        if (isDirectory(candidate)) return candidate.lexically_normal().string();
    }
    return std::nullopt;
}

} // namespace lk
