#include "platform/runtime/UserFolders.h"

#include <cstdlib>

namespace lk {

std::optional<std::string> userFolder(const char* variable, const char* underHome) {
    const char* set = std::getenv(variable);
    if (set && set[0] == '/') return std::string(set);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/" + underHome;
    return std::nullopt;
}

} // namespace lk
