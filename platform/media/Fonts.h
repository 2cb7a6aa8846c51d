#pragma once
// Font files by name through fontconfig, and fallback faces for characters a
// font lacks. Results are cached for the life of the process.
#include <cstdint>
#include <optional>
#include <string>

namespace lk::media {

struct FontFace {
    std::string file;
    int index = 0;
    std::string family;

    bool operator==(const FontFace&) const = default;
};

// The face whose PostScript name is name; else the best match for the family
// part of that name ("TimesNewRomanPSMT" -> "Times New Roman"), where
// fontconfig's aliases map missing families to metric-compatible ones.
// Nothing only when fontconfig knows no font at all.
std::optional<FontFace> findFont(const std::string& name);

// A face that has a glyph for the character, preferring ones like family.
std::optional<FontFace> fallbackFace(uint32_t character, const std::string& family);

// "ArialMT" -> "Arial", "CourierNewPSMT" -> "Courier New", "Arial-BoldMT" -> "Arial".
std::string familyPartOf(const std::string& postScriptName);

} // namespace lk::media
