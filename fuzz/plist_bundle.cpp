// Info.plist reading (XML and binary) and bundle discovery: the input's first
// byte picks the bundle form, the rest is the bundle's Info.plist.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "player/bundle/LKBundle.h"

namespace {

// The initialiser runs on the first call, so the folders outlive each input; the Info.plist is not
// made here, because every input writes its own over the last one.
const std::filesystem::path& scratch() {
    static const std::filesystem::path root = [] {
        std::filesystem::path path = lk::fuzz::runFolder("lk-fuzz-plist");
        std::filesystem::create_directories(path / "Game.app/Contents/Resources/b.gameproj");
        std::filesystem::create_directories(path / "Game.app/Contents/Resources/a.gameproj");
        std::ofstream(path / "Game.app/Contents/Resources/engine64.luo") << "";
        std::filesystem::create_directories(path / "plain/x.gameproj");
        return path;
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no form byte, and size - 1 would wrap round to a huge length.
    if (size == 0) return 0;
    std::string_view plist(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string name;
    lk::readBundleName(plist, &name);

    // Only bit 0 counts: 0x03 picks Game.app with its plist under Contents, 0x02 picks plain with
    // the plist at its top.
    bool app = data[0] & 1;
    std::filesystem::path bundle = scratch() / (app ? "Game.app" : "plain");
    std::filesystem::path file = app ? bundle / "Contents/Info.plist" : bundle / "Info.plist";
    // The stream is a temporary, so the file is flushed and closed at the semicolon, before the
    // bundle is opened.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(plist.data(), static_cast<std::streamsize>(plist.size()));
    std::string error;
    if (auto opened = lk::Bundle::open(bundle.string(), &error)) {
        opened->pathsForResourcesOfType("gameproj");
        // Differs in case from the engine64.luo that scratch() makes.
        opened->pathForResource("ENGINE64", "luo");
        opened->localizationTablePath(opened->name());
    }
    return 0;
}
