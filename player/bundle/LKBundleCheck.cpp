#include "player/bundle/LKBundleCheck.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "engine/audio/LKAudioContext.h"
#include "engine/audio/SGSound.h"
#include "engine/core/LKChunkHeader.h"
#include "engine/core/lua.hpp"
#include "engine/services/LKGamePaths.h"
#include "engine/services/LKPrintable.h"
#include "engine/xml/LKXMLParser.h"
#include "platform/media/ImageCodec.h"
#include "player/bundle/LKLocalizedStrings.h"

namespace fs = std::filesystem;

namespace {

enum class Kind { other, xml, image, sound, chunk, strings };

const std::set<std::string> imageSuffixes = {".png", ".jpg", ".jpeg", ".gif",
                                             ".bmp", ".tga", ".tif",  ".tiff"};
const std::set<std::string> soundSuffixes = {".ogg",  ".caf", ".wav", ".aif",
                                             ".aiff", ".mp3", ".m4a", ".flac"};

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string lowerSuffix(const fs::path& path) { return lowered(path.extension().string()); }

Kind kindOf(const fs::path& path) {
    std::string suffix = lowerSuffix(path);
    if (suffix == ".xml") return Kind::xml;
    if (suffix == ".luo") return Kind::chunk;
    if (suffix == ".strings") return Kind::strings;
    if (imageSuffixes.count(suffix)) return Kind::image;
    if (soundSuffixes.count(suffix)) return Kind::sound;
    return Kind::other;
}

struct LuaState {
    lua_State* L = luaL_newstate();
    ~LuaState() { lua_close(L); }
};

std::string checkXML(const std::string& path) {
    LuaState lua;
    int result = LKXMLParserLoadFile(lua.L, path.c_str());
    return result == 0 ? std::string() : "not well-formed XML (libxml2 error " + std::to_string(result) + ")";
}

std::string unreadAbove(std::uintmax_t limit) {
    return "over " + std::to_string(limit >> 20) + " MiB; the player leaves it unread";
}

// Without a window there is no GL limit to ask; this is the smallest that
// current desktop drivers give for rectangle textures.
constexpr int checkedMaxSide = 16384;

std::string checkImage(const std::string& path) {
    std::error_code error;
    if (fs::file_size(path, error) > lk::media::maxImageFileBytes && !error)
        return unreadAbove(lk::media::maxImageFileBytes);
    if (lk::media::decodeImageFile(path, checkedMaxSide)) return {};
    return "cannot be decoded as a PNG, JPEG or BMP picture of at most " + std::to_string(checkedMaxSide) +
           " pixels a side";
}

std::string checkStrings(const std::string& path) {
    std::error_code error;
    if (fs::file_size(path, error) <= lk::maxStringsFileBytes || error) return {};
    return unreadAbove(lk::maxStringsFileBytes);
}

// The sound as the game would load it, into buffers of a silent context of the
// checker's own.
std::string checkSound(const std::string& path) {
    static LKAudioContext* context = [] {
        LKAudioContext* opened = LKAudioContextOpen();
        LKAudioContextMakeCurrent(opened);
        return opened;
    }();
    if (context == nullptr) return {};
    try {
        auto* sound = new SGSound(path.c_str());
        // A buffer OpenAL refused (a sample format it has none for) holds nothing.
        ALint bytes = 0;
        if (sound->bufferCount > 0 && sound->buffers) alGetBufferi(sound->buffers[0], AL_SIZE, &bytes);
        bool empty = bytes <= 0;
        sound->release();
        return empty ? "decodes to no sound (unsupported sample format)" : std::string();
    } catch (...) {
        return "cannot be decoded as sound";
    }
}

// Texts in a document that name a media file: attribute values and element text
// ending in an image or sound suffix.
void collectFileNames(xmlNode* node, std::vector<std::string>& names) {
    auto consider = [&](const xmlChar* text) {
        if (text == nullptr) return;
        std::string value(reinterpret_cast<const char*>(text));
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
        size_t start = value.find_first_not_of(" \t\r\n");
        if (start == std::string::npos || value.size() - start > 1024) return;
        value = value.substr(start);
        Kind kind = kindOf(value);
        if ((kind == Kind::image || kind == Kind::sound) && value.find("://") == std::string::npos)
            names.push_back(value);
    };
    for (xmlNode* n = node; n != nullptr; n = n->next) {
        if (n->type == XML_ELEMENT_NODE) {
            for (xmlAttr* attr = n->properties; attr != nullptr; attr = attr->next) {
                if (attr->children != nullptr) consider(attr->children->content);
            }
            collectFileNames(n->children, names);
        } else if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            consider(n->content);
        }
    }
}

// Where the XML's names may point: a path below the XML's folder, the game
// project or the resources folder, or (as engine scripts look assets up by
// name) a file of that name anywhere in the bundle.
struct FileIndex {
    fs::path root;
    std::vector<fs::path> folders;
    std::set<std::string> names; // every file's name, lower-cased

    // Absolute, or leaving the bundle through ".." from every folder a game
    // looks in: a path of the machine the game was made on.
    bool outside(const std::string& name, const fs::path& xmlFolder) const {
        fs::path path(name);
        if (path.is_absolute() || name.front() == '\\' || (name.size() > 1 && name[1] == ':')) return true;
        fs::path top = root.lexically_normal();
        std::vector<fs::path> searched{xmlFolder};
        searched.insert(searched.end(), folders.begin(), folders.end());
        for (const fs::path& folder : searched) {
            fs::path relative = (folder / path).lexically_normal().lexically_relative(top);
            if (!relative.empty() && *relative.begin() != "..") return false;
        }
        return true;
    }

    bool has(const std::string& name, const fs::path& xmlFolder) const {
        std::error_code error;
        std::vector<fs::path> searched{xmlFolder};
        searched.insert(searched.end(), folders.begin(), folders.end());
        for (const fs::path& folder : searched) {
            fs::path candidate = fs::path(name).is_absolute() ? fs::path(name) : folder / name;
            if (fs::exists(lk::resolveGamePath(candidate.string()), error)) return true;
        }
        return names.count(lowered(fs::path(name).filename().string())) > 0;
    }
};

void checkReferences(const fs::path& xmlPath, const FileIndex& index,
                     std::vector<LKBundleProblem>& problems) {
    xmlDoc* doc =
        xmlReadFile(xmlPath.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return;
    std::vector<std::string> names;
    collectFileNames(xmlDocGetRootElement(doc), names);
    xmlFreeDoc(doc);
    std::set<std::string> reported;
    for (const std::string& name : names) {
        if (reported.count(name)) continue;
        if (index.outside(name, xmlPath.parent_path()))
            problems.push_back({xmlPath.string(), "names " + name + ", a file outside the bundle"});
        else if (!index.has(name, xmlPath.parent_path()))
            problems.push_back({xmlPath.string(), "names " + name + ", which is not in the bundle"});
        reported.insert(name);
    }
}

// While it lives, what the readers print on standard output (decoder and
// OpenAL messages, some without a newline) is collected and then passed to
// standard error as whole lines, so the report on standard output stays clean.
class DiagnosticsToStderr {
public:
    DiagnosticsToStderr() {
        std::fflush(stdout);
        collected_ = std::tmpfile();
        saved_ = collected_ ? dup(STDOUT_FILENO) : -1;
        if (saved_ >= 0) dup2(fileno(collected_), STDOUT_FILENO);
    }
    ~DiagnosticsToStderr() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
        if (collected_ == nullptr) return;
        std::rewind(collected_);
        char buffer[4096];
        size_t read = 0;
        char last = '\n';
        while ((read = std::fread(buffer, 1, sizeof(buffer), collected_)) > 0) {
            std::fwrite(buffer, 1, read, stderr);
            last = buffer[read - 1];
        }
        if (last != '\n') std::fputc('\n', stderr);
        std::fclose(collected_);
    }
    DiagnosticsToStderr(const DiagnosticsToStderr&) = delete;
    DiagnosticsToStderr& operator=(const DiagnosticsToStderr&) = delete;

private:
    FILE* collected_ = nullptr;
    int saved_ = -1;
};

} // namespace

LKBundleCheckReport LKCheckResources(const std::string& resourcesFolder) {
    DiagnosticsToStderr diagnostics;
    LKBundleCheckReport report;
    fs::path root(resourcesFolder);
    lk::addGameRoot(root.string());
    std::vector<fs::path> files;
    std::vector<fs::path> projects;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::end(it);
         it.increment(error)) {
        if (it->is_directory(error) && it->path().extension() == ".gameproj") projects.push_back(it->path());
        if (it->is_regular_file(error)) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    FileIndex index{root, projects, {}};
    index.folders.push_back(root);
    for (const fs::path& file : files) index.names.insert(lowered(file.filename().string()));
    fs::path engine = root / "engine64.luo";
    fs::file_status engineStatus = fs::status(engine, error);
    if (!fs::exists(engineStatus)) {
        report.problems.push_back({engine.string(), "missing: the game has no engine script"});
    } else if (!fs::is_regular_file(engineStatus)) {
        // Never opened: a FIFO would block the check.
        ++report.filesChecked;
        report.problems.push_back({engine.string(), fs::is_directory(engineStatus)
                                                        ? "a folder, not an engine script"
                                                        : "not a regular file (a FIFO, socket or device)"});
    }

    for (const fs::path& file : files) {
        std::string problem;
        switch (kindOf(file)) {
        case Kind::xml:
            problem = checkXML(file.string());
            if (problem.empty()) checkReferences(file, index, report.problems);
            break;
        case Kind::chunk:
            problem = LKChunkLoadProblem(file.c_str());
            break;
        case Kind::image:
            problem = checkImage(file.string());
            break;
        case Kind::sound:
            problem = checkSound(file.string());
            break;
        case Kind::strings:
            problem = checkStrings(file.string());
            break;
        case Kind::other:
            continue;
        }
        ++report.filesChecked;
        if (!problem.empty()) report.problems.push_back({file.string(), problem});
    }
    return report;
}

int LKPrintBundleCheck(const LKBundleCheckReport& report, const std::string& bundle) {
    for (const LKBundleProblem& problem : report.problems)
        std::printf("%s: %s\n", lk::printable(problem.path).c_str(), lk::printable(problem.what).c_str());
    std::printf("%s: %zu file%s checked, %zu problem%s\n", lk::printable(bundle).c_str(), report.filesChecked,
                report.filesChecked == 1 ? "" : "s", report.problems.size(),
                report.problems.size() == 1 ? "" : "s");
    return report.problems.empty() ? 0 : 1;
}
