#pragma once
// The resources folder of the running game's bundle, where files the player
// itself needs (the fallback picture, the splash) are found. The player sets
// it at start-up; unset, no resource is found.
#include <string>

namespace lk {

void setResourcesPath(const std::string& folder);
std::string resourcesPath();

// The path of "<name>.<type>" in the resources folder when that file exists,
// else the empty string.
std::string pathForResource(const std::string& name, const std::string& type);

} // namespace lk
