#pragma once
// The user's base folders, after the XDG convention.
#include <optional>
#include <string>

namespace lk {

// $variable when it is an absolute path, else $HOME/underHome when HOME is one;
// none otherwise (a relative setting would depend on the working folder).
std::optional<std::string> userFolder(const char* variable, const char* underHome);

} // namespace lk
