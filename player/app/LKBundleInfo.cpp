#include "player/app/LKBundleInfo.h"

#include <filesystem>

namespace lk {

std::optional<std::string> bundleIconPath(const Bundle& bundle) {
    const std::string& name = bundle.iconFile();
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return std::nullopt;
    std::filesystem::path file(name);
    std::string stem = file.stem().string();
    std::string type = file.has_extension() ? file.extension().string().substr(1) : "icns";
    return bundle.pathForResource(stem, type);
}

} // namespace lk
