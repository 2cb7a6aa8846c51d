#include "engine/bridge/LKTraceback.h"

#include <cstring>

namespace {

std::string describeLevel(const lua_Debug& level) {
    std::string where = level.short_src;
    if (level.currentline > 0) where += ":" + std::to_string(level.currentline);
    where += ": in ";
    if (level.name != nullptr && *level.name != '\0') return where + "function '" + level.name + "'";
    if (std::strcmp(level.what, "main") == 0) return where + "main chunk";
    if (std::strcmp(level.what, "C") == 0) return where + "a host function";
    return where + "function <" + level.short_src + ":" + std::to_string(level.linedefined) + ">";
}

} // namespace

std::string LKTraceback(lua_State* L, int firstLevel, int maxLevels) {
    std::string text;
    lua_Debug level;
    int shown = 0;
    for (int at = firstLevel; lua_getstack(L, at, &level) != 0; ++at) {
        if (shown == maxLevels) {
            text += "\n\t...";
            break;
        }
        if (lua_getinfo(L, "Sln", &level) == 0) break;
        text += "\n\t" + describeLevel(level);
        ++shown;
    }
    return text.empty() ? text : "stack traceback:" + text;
}
