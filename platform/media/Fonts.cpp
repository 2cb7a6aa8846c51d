/*
 * Finds font files through fontconfig, by name or by a character that must be covered. findFont
 * tries an exact PostScript name first, then asks byFamily for the closest match to the family and
 * style read out of that name. fallbackFace instead walks fontconfig's sorted candidates until one
 * covers the character. Each keeps its own map of results, including empty ones, and both hold
 * cacheMutex from the lookup to the insertion.
 */
#include "platform/media/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <map>
#include <memory>
#include <mutex>

namespace lk::media {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// Guards both caches and the fontconfig calls made to fill them. Neither public lookup may call
// the other, since the mutex is not recursive.
std::mutex cacheMutex;

FcConfig* config() {
    static FcConfig* shared = [] {
        FcInit();
        return FcConfigGetCurrent();
    }();
    return shared;
}

// The strings fontconfig returns belong to the pattern, so they are copied into the face, which
// can then outlive it. Only the file is required; a missing index stays 0 and a missing family
// stays empty.
std::optional<FontFace> faceOf(const FcPattern* pattern) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || !file) return std::nullopt;
    FontFace face;
    face.file = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(pattern, FC_INDEX, 0, &index) == FcResultMatch) face.index = index;
    FcChar8* family = nullptr;
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch && family) {
        face.family = reinterpret_cast<const char*>(family);
    }
    return face;
}

// FcFontList filters the installed fonts without substituting others, so an unknown name gives an
// empty set and leaves the choice to byFamily.
std::optional<FontFace> byPostScriptName(const std::string& name) {
    Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(config(), pattern.get(), objects);
    FcObjectSetDestroy(objects);
    std::optional<FontFace> face;
    if (fonts && fonts->nfont > 0) face = faceOf(fonts->fonts[0]);
    if (fonts) FcFontSetDestroy(fonts);
    return face;
}

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// "Arial-BoldItalicMT" asks for family "Arial" with bold weight and italic slant. A name without a
// dash has an empty style and adds neither.
std::optional<FontFace> byFamily(const std::string& name) {
    std::string family = familyPartOf(name);
    std::size_t dash = name.find('-');
    std::string style = dash == std::string::npos ? "" : name.substr(dash + 1);
    Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (contains(style, "Bold")) FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_BOLD);
    if (contains(style, "Italic") || contains(style, "Oblique")) {
        FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ITALIC);
    }
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // Both substitutions must come before the match: the first applies the configured aliases, the
    // second fills in the properties still unset.
    FcConfigSubstitute(config(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(config(), pattern.get(), &result));
    return match ? faceOf(match.get()) : std::nullopt;
}

bool covers(const FcPattern* pattern, uint32_t character) {
    FcCharSet* charset = nullptr;
    return FcPatternGetCharSet(pattern, FC_CHARSET, 0, &charset) == FcResultMatch &&
           FcCharSetHasChar(charset, character);
}

} // namespace

std::string familyPartOf(const std::string& postScriptName) {
    std::string base = postScriptName.substr(0, postScriptName.find('-'));
    // The longest suffix comes first: with "MT" tried before it, "TimesNewRomanPSMT" would keep
    // its "PS". One suffix at most is removed, and never the entire name.
    for (const char* suffix : {"PSMT", "MT", "PS"}) {
        std::string tail(suffix);
        if (base.size() > tail.size() && base.compare(base.size() - tail.size(), tail.size(), tail) == 0) {
            base.resize(base.size() - tail.size());
            break;
        }
    }
    // A space at each lower-to-upper step: "TimesNewRoman" -> "Times New Roman", "TrebuchetMS" -> "Trebuchet
    // MS".
    std::string family;
    for (std::size_t i = 0; i < base.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(base[i]);
        if (i > 0 && std::isupper(c) && std::islower(static_cast<unsigned char>(base[i - 1]))) family += ' ';
        family += base[i];
    }
    return family;
}

std::optional<FontFace> findFont(const std::string& name) {
    std::lock_guard lock(cacheMutex);
    static std::map<std::string, std::optional<FontFace>> cache;
    auto found = cache.find(name);
    if (found != cache.end()) return found->second;
    // An empty name would make a meaningless PostScript query, so it goes straight to the family
    // match.
    std::optional<FontFace> face = name.empty() ? std::nullopt : byPostScriptName(name);
    if (!face) face = byFamily(name);
    cache.emplace(name, face);
    return face;
}

std::optional<FontFace> fallbackFace(uint32_t character, const std::string& family) {
    std::lock_guard lock(cacheMutex);
    static std::map<std::pair<uint32_t, std::string>, std::optional<FontFace>> cache;
    auto key = std::make_pair(character, family);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    Pattern pattern(FcPatternCreate());
    if (!family.empty()) {
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    FcCharSet* charset = FcCharSetCreate();
    FcCharSetAddChar(charset, character);
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, charset);
    // The pattern holds its own reference to the set, so this one can be released at once.
    FcCharSetDestroy(charset);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // The candidates come sorted by closeness to the pattern, but a close one may still lack the
    // character. The loop below therefore tests each and stops at the first that has it.
    FcFontSet* fonts = FcFontSort(config(), pattern.get(), FcFalse, nullptr, &result);
    std::optional<FontFace> face;
    for (int i = 0; fonts && i < fonts->nfont && !face; ++i) {
        if (covers(fonts->fonts[i], character)) face = faceOf(fonts->fonts[i]);
    }
    if (fonts) FcFontSetDestroy(fonts);
    // Texts of many distinct scripts would otherwise grow the cache without end.
    if (cache.size() >= 4096) cache.clear();
    cache.emplace(key, face);
    return face;
}

} // namespace lk::media
