#include "player/classes/LKFonts.h"

#include <map>

namespace lk {

const char* LKFontNameForDisplayName(const std::string& displayName) {
    static const std::map<std::string, std::string> table = {
        {"Arial", "ArialMT"},
        {"Courier New", "CourierNewPSMT"},
        {"Georgia", "Georgia"},
        {"Times New Roman", "TimesNewRomanPSMT"},
        {"Trebuchet MS", "TrebuchetMS"},
        {"Verdana", "Verdana"},
    };
    auto found = table.find(displayName);
    return found == table.end() ? nullptr : found->second.c_str();
}

} // namespace lk
