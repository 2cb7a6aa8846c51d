#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "player/bundle/LKBundle.h"
#include "tests/support/Plist.h"
#include "tests/support/TempDir.h"

using lk::Bundle;
using lk::test::TempDir;

namespace {

std::optional<Bundle> openBundle(const std::string& path, std::string* error = nullptr) {
    std::string ignored;
    return Bundle::open(path, error ? error : &ignored);
}

} // namespace

TEST(BundleName, ComesFromXmlOrBinaryPlistsOrTheFolderName) {
    TempDir dir;
    dir.write("Xml.app/Contents/Resources/engine64.luo", "");
    dir.write("Xml.app/Contents/Info.plist", lk::test::infoPlist("From XML", false));
    dir.write("Bin.app/Contents/Resources/engine64.luo", "");
    dir.write("Bin.app/Contents/Info.plist", lk::test::infoPlist("From binary", true));
    dir.write("Bare.app/Contents/Resources/engine64.luo", "");
    dir.write("plain/Info.plist", lk::test::infoPlist("Plain folder", true));
    dir.write("unnamed/engine64.luo", "");
    dir.write("nokey/Info.plist",
              "<plist version=\"1.0\"><dict><key>Other</key><string>x</string></dict></plist>");
    struct Case {
        const char* folder;
        const char* name;
        const char* resources;
    };
    for (Case c :
         {Case{"Xml.app", "From XML", "Xml.app/Contents/Resources"},
          Case{"Bin.app", "From binary", "Bin.app/Contents/Resources"},
          Case{"Bare.app", "Bare", "Bare.app/Contents/Resources"}, Case{"plain", "Plain folder", "plain"},
          Case{"unnamed", "unnamed", "unnamed"}, Case{"nokey", "nokey", "nokey"}}) {
        auto bundle = openBundle(dir.pathOf(c.folder));
        ASSERT_TRUE(bundle) << c.folder;
        EXPECT_EQ(bundle->name(), c.name);
        EXPECT_EQ(bundle->resourcesPath(), dir.pathOf(c.resources));
    }
    // A trailing separator names the same folder.
    EXPECT_EQ(openBundle(dir.pathOf("Bare.app") + "/")->name(), "Bare");
}

TEST(BundleName, BrokenPlistsAndMissingFoldersAreErrors) {
    TempDir dir;
    dir.write("Truncated.app/Contents/Resources/x", "");
    std::string binary = lk::test::infoPlist("Whole", true);
    dir.write("Truncated.app/Contents/Info.plist", binary.substr(0, binary.size() / 2));
    dir.write("Array/Info.plist", "<plist version=\"1.0\"><array><string>x</string></array></plist>");
    dir.write("Empty/Info.plist", "");
    dir.write("file", "");
    for (const char* folder : {"Truncated.app", "Array", "Empty"}) {
        std::string error;
        EXPECT_FALSE(openBundle(dir.pathOf(folder), &error)) << folder;
        EXPECT_NE(error.find("Info.plist"), std::string::npos) << error;
    }
    for (const char* missing : {"nowhere", "file"}) {
        std::string error;
        EXPECT_FALSE(openBundle(dir.pathOf(missing), &error));
        EXPECT_NE(error.find(dir.pathOf(missing)), std::string::npos) << error;
    }
}

TEST(BundleResources, GameProjectsSortedAndResourcesFoundIgnoringCase) {
    TempDir dir;
    dir.write("G/b.gameproj/x", "");
    dir.write("G/a.gameproj/x", "");
    dir.write("G/.gameproj", "");
    dir.write("G/notes.txt", "");
    dir.write("G/default.PNG", "");
    dir.write("G/engine64.luo", "");
    auto bundle = openBundle(dir.pathOf("G"));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->pathsForResourcesOfType("gameproj"),
              (std::vector<std::string>{dir.pathOf("G/a.gameproj"), dir.pathOf("G/b.gameproj")}));
    EXPECT_EQ(bundle->pathForResource("engine64", "luo"), dir.pathOf("G/engine64.luo"));
    EXPECT_EQ(bundle->pathForResource("Default", "png"), dir.pathOf("G/default.PNG"));
    EXPECT_FALSE(bundle->pathForResource("image_missing", "png"));
    // A folder is not a resource file.
    EXPECT_FALSE(bundle->pathForResource("a", "gameproj"));
}

TEST(BundleResources, LocalizationTableLookupOrder) {
    TempDir dir;
    dir.write("R/en.lproj/Localizable.strings", "");
    dir.write("R/de.lproj/Localizable.strings", "");
    dir.write("R/fr.lproj/other.txt", "");
    auto bundle = openBundle(dir.pathOf("R"));
    EXPECT_EQ(bundle->localizationTablePath("de"), dir.pathOf("R/de.lproj/Localizable.strings"));
    EXPECT_EQ(bundle->localizationTablePath("fr"), dir.pathOf("R/en.lproj/Localizable.strings"));
    dir.write("R/Localizable.strings", "");
    EXPECT_EQ(bundle->localizationTablePath("de"), dir.pathOf("R/Localizable.strings"));

    dir.write("S/Base.lproj/Localizable.strings", "");
    EXPECT_EQ(openBundle(dir.pathOf("S"))->localizationTablePath("en"),
              dir.pathOf("S/Base.lproj/Localizable.strings"));
    dir.write("T/x", "");
    EXPECT_FALSE(openBundle(dir.pathOf("T"))->localizationTablePath("en"));
}

TEST(BundleResources, UserLanguageFromTheLocale) {
    struct Case {
        const char* value;
        const char* language;
    };
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
    for (Case c : {Case{"de_DE.UTF-8", "de"}, Case{"fr", "fr"}, Case{"C.UTF-8", "en"}, Case{"POSIX", "en"},
                   Case{"../../x", "en"}, Case{"", "en"}}) {
        setenv("LC_ALL", c.value, 1);
        EXPECT_EQ(lk::userLanguage(), c.language) << c.value;
    }
    unsetenv("LC_ALL");
}

TEST(BundleResources, DemoBesideTheExecutableInTheBuildTreeThenInstalled) {
    TempDir dir;
    dir.write("bin/larkspin-player", "");
    EXPECT_FALSE(lk::installedDemoPath(dir.pathOf("bin")));
    dir.write("share/larkspin/Demo.app/Contents/Resources/x", "");
    EXPECT_EQ(lk::installedDemoPath(dir.pathOf("bin")), dir.pathOf("share/larkspin/Demo.app"));
    dir.write("demo/Demo.app/Contents/Resources/x", "");
    EXPECT_EQ(lk::installedDemoPath(dir.pathOf("bin")), dir.pathOf("demo/Demo.app"));
}

TEST(BundleName, AZeroByteInTheNameEndsItInsteadOfAborting) {
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleName</key><string>Ga";
    xml += '\0';
    xml += "me</string></dict></plist>";
    std::string name;
    EXPECT_TRUE(lk::readBundleName(xml, &name));
    EXPECT_EQ(name, "Ga");
}
