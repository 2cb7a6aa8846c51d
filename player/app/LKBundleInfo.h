#pragma once
// The bundle's own window icon.
#include <optional>
#include <string>

#include "player/bundle/LKBundle.h"

namespace lk {

// The icon file CFBundleIconFile names in the resources folder (".icns" added when
// the name has no suffix), when it exists.
std::optional<std::string> bundleIconPath(const Bundle& bundle);

} // namespace lk
