#pragma once
// A game bundle on disk: a "<Name>.app" folder (Contents/Info.plist and
// Contents/Resources/) or a folder that is itself the resources folder, with an
// optional Info.plist. Looks up the resources the player needs inside it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lk {

class Bundle {
public:
    // Opens the bundle at path; on failure returns none and sets error to one line
    // naming what is missing or broken.
    static std::optional<Bundle> open(const std::string& path, std::string* error);

    const std::string& path() const { return path_; }
    const std::string& resourcesPath() const { return resourcesPath_; }
    // The "CFBundleName" of Info.plist, else the folder's name without ".app".
    const std::string& name() const { return name_; }
    // The "CFBundleIdentifier" and "CFBundleName" of Info.plist; empty when absent.
    const std::string& identifier() const { return identifier_; }
    const std::string& infoName() const { return infoName_; }
    // The "CFBundleIconFile" of Info.plist; empty when absent.
    const std::string& iconFile() const { return iconFile_; }

    // The path of name.type in the resources folder (the exact name first, then one
    // differing only in letter case), or none.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const;
    // Every entry of the resources folder with the extension type, sorted by name.
    std::vector<std::string> pathsForResourcesOfType(const std::string& type) const;
    // Localizable.strings in the resources folder, else in the .lproj folder of
    // language, then en, English, Base; none without one.
    std::optional<std::string> localizationTablePath(const std::string& language) const;

private:
    std::string path_;
    std::string resourcesPath_;
    std::string name_;
    std::string identifier_;
    std::string infoName_;
    std::string iconFile_;
};

// Reads "CFBundleName" from the bytes of an XML or binary plist. Returns false when
// the bytes are not a plist whose root is a dictionary; name is left empty when the
// dictionary has no text under that key.
bool readBundleName(std::string_view plistBytes, std::string* name);
// The same for any key holding text.
bool readBundleString(std::string_view plistBytes, const char* key, std::string* value);

// The user's language from the locale variables ("de_DE.UTF-8" gives "de"); "en"
// when none is set or the locale is C/POSIX.
std::string userLanguage();

// The demo bundle installed beside the executable (the build tree's demo folder,
// then share/larkspin), or none.
std::optional<std::string> installedDemoPath(const std::string& executableDir);

} // namespace lk
