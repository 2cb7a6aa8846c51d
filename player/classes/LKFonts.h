#pragma once
// The font names games use ("Arial", "Times New Roman", ...) and the font
// names they stand for.
#include <string>

namespace lk {

// The font name for a display name of the table, or null for any other name.
const char* LKFontNameForDisplayName(const std::string& displayName);

// The font every text falls back to when its display name is not in the table.
inline constexpr const char* LKDefaultFontName = "ArialMT";

} // namespace lk
