#include "platform/media/TextLayout.h"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/media/CoverageInk.h"
#include "platform/media/Fonts.h"
#include "platform/threading/Log.h"

namespace lk::media {

namespace {

// Sizes are kept to a quarter point: the font opens at four times the size at
// a quarter of SDL_ttf's 72 dots per inch.
constexpr int kSizeSteps = 4;
constexpr float kLargestSize = 20000.0f;
constexpr std::size_t kOpenFontLimit = 64;
constexpr int64_t kRenderWhileMeasuring = 4096;

std::mutex fontMutex;

using FontRef = std::shared_ptr<const OpenFont>;

// Open fonts by face and size, and by the name and size a layout asks for.
// Layouts hold their own references, so dropping the caches when full closes
// nothing still in use.
struct NamedSize {
    std::string_view name;
    int steps;
    bool operator<(const NamedSize& other) const {
        return steps != other.steps ? steps < other.steps : name < other.name;
    }
};
struct NamedSizeKey {
    std::string name;
    int steps;
    operator NamedSize() const { return {name, steps}; }
};
struct ByNamedSize {
    using is_transparent = void;
    bool operator()(const NamedSize& a, const NamedSize& b) const { return a < b; }
};
std::map<NamedSizeKey, FontRef, ByNamedSize>& fontsByName() {
    static std::map<NamedSizeKey, FontRef, ByNamedSize> cache;
    return cache;
}

} // namespace

struct OpenFont {
    TTF_Font* ttf = nullptr;
    std::unique_ptr<GlyphCache> glyphs;

    ~OpenFont() {
        glyphs.reset();
        std::lock_guard closing(fontMutex);
        TTF_CloseFont(ttf);
    }
};

namespace {

FontRef openFont(const FontFace& face, int steps) {
    using Cache = std::map<std::tuple<std::string, int, int>, FontRef>;
    // Fonts the full caches drop close only once the lock is given back.
    Cache dropped;
    std::map<NamedSizeKey, FontRef, ByNamedSize> droppedByName;
    std::lock_guard lock(fontMutex);
    static bool initialised = TTF_Init() == 0;
    if (!initialised) return nullptr;
    static Cache cache;
    auto key = std::make_tuple(face.file, face.index, steps);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    constexpr int kDotsPerInch = 72 / kSizeSteps;
    TTF_Font* font = TTF_OpenFontIndexDPI(face.file.c_str(), steps, face.index, kDotsPerInch, kDotsPerInch);
    if (!font) return nullptr;
    if (cache.size() >= kOpenFontLimit) {
        dropped.swap(cache);
        droppedByName.swap(fontsByName());
    }
    auto opened = std::make_shared<OpenFont>();
    opened->ttf = font;
    opened->glyphs = GlyphCache::open(face.file, face.index, steps, kDotsPerInch, TTF_FontAscent(font),
                                      TTF_FontHeight(font));
    cache.emplace(key, opened);
    return opened;
}

// The font findFont gives for name, at steps; labels ask for the same few
// again and again, so they are found without building a key.
FontRef namedFont(const std::string& name, int steps) {
    {
        std::lock_guard lock(fontMutex);
        auto found = fontsByName().find(NamedSize{name, steps});
        if (found != fontsByName().end()) return found->second;
    }
    std::optional<FontFace> face = findFont(name);
    FontRef font = face ? openFont(*face, steps) : nullptr;
    if (!font) return nullptr;
    std::map<NamedSizeKey, FontRef, ByNamedSize> dropped;
    std::lock_guard lock(fontMutex);
    if (fontsByName().size() >= kOpenFontLimit) dropped.swap(fontsByName());
    fontsByName().emplace(NamedSizeKey{name, steps}, font);
    return font;
}

constexpr uint32_t kReplacement = 0xFFFD;

// The next code point of text from i (advanced past it); malformed bytes give U+FFFD.
uint32_t nextCodePoint(const std::string& text, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i++);
    if (lead < 0x80) return lead;
    int extra = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
    if (extra < 0) return kReplacement;
    // Keeps the payload bits of the lead byte: five, four or three for one, two or three further
    // bytes. Example: E2 82 AC starts with 2, becomes 0x82 and ends as 0x20AC.
    uint32_t code = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks the sequence is not consumed, so it is read as the next character:
        // E2 followed by "A" gives U+FFFD and then "A".
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return kReplacement;
        code = (code << 6) | (byte(i++) & 0x3F);
    }
    // Longer encodings than needed are refused: E0 81 81 would otherwise decode to 0x41, the
    // letter A. Two-byte forms need no test, as their lead starts at C2.
    bool overlong = (extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacement;
    return code;
}

void appendUTF8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool isLineBreak(uint32_t code) { return code == '\n' || code == '\r' || code == 0x2028 || code == 0x2029; }

// Characters the primary font lacks take the first fallback face that has
// them; a character no face has stays with the primary font. Fonts are
// answered by reference, so that a character of the run's font costs no
// reference count.
class FaceChooser {
public:
    FaceChooser(const FontRef& primary, const std::string& fontName, int steps)
        : primary_(primary), fontName_(fontName), steps_(steps) {}

    const FontRef& fontFor(uint32_t code) {
        if (code < 0x20 || TTF_GlyphIsProvided32(primary_->ttf, code)) return primary_;
        if (family_.empty()) {
            std::optional<FontFace> named = findFont(fontName_);
            family_ = named ? named->family : std::string();
        }
        std::optional<FontFace> face = fallbackFace(code, family_);
        if (!face) return primary_;
        fallback_ = openFont(*face, steps_);
        return fallback_ ? fallback_ : primary_;
    }

private:
    const FontRef& primary_;
    const std::string& fontName_;
    int steps_;
    std::string family_;
    FontRef fallback_;
};

} // namespace

void TextLayout::FreeSurface::operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }

// Coverage as the alpha of ARGB8888 pixels, or null.
TextLayout::Surface TextLayout::render(TTF_Font* font, const std::string& text) {
    Surface surface(TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255}));
    if (surface && surface->format->format != SDL_PIXELFORMAT_ARGB8888) surface.reset();
    return surface;
}

TextLayout::TextLayout(const std::string& text, const std::string& fontName, float size, TextAlign align)
    : align_(align) {
    if (!(size > 0)) size = 12.0f;
    size = std::min(size, kLargestSize);
    int steps = std::max(1, static_cast<int>(std::lround(size * kSizeSteps)));
    FontRef primary = namedFont(fontName, steps);
    if (!primary) {
        lk::logFormat("No font available for \"%s\"", fontName.c_str());
        return;
    }
    hasFont_ = true;
    if (text.empty()) return;
    FaceChooser chooser(primary, fontName, steps);

    Line line;
    int runCharacters = 0;
    auto closeRun = [&](FontRef& font, std::string& runText) {
        if (runText.empty()) return;
        Run run{font, std::move(runText), 0, std::nullopt, nullptr};
        // Glyphs rarely advance more than twice the font's height: runs that
        // surely fit a texture are rendered now, longer ones only measured.
        if (int64_t{runCharacters} * TTF_FontHeight(font->ttf) * 2 <= kRenderWhileMeasuring) {
            RunCoverage composed;
            if (font->glyphs && font->glyphs->compose(run.text, coverage_, composed)) {
                run.composed = composed;
                run.width = composed.width;
            } else {
                run.rendered = render(font->ttf, run.text);
                if (run.rendered) run.width = run.rendered->w;
            }
        } else {
            int h = 0;
            TTF_SizeUTF8(font->ttf, run.text.c_str(), &run.width, &h);
        }
        line.width += run.width;
        line.runs.push_back(std::move(run));
        runText.clear();
        runCharacters = 0;
    };
    auto closeLine = [&] {
        int ascent = TTF_FontAscent(primary->ttf);
        int descent = -TTF_FontDescent(primary->ttf);
        for (const Run& run : line.runs) {
            ascent = std::max(ascent, TTF_FontAscent(run.font->ttf));
            descent = std::max(descent, -TTF_FontDescent(run.font->ttf));
        }
        line.ascent = ascent;
        line.height = std::max(TTF_FontLineSkip(primary->ttf), ascent + descent);
        width_ = std::max(width_, line.width);
        height_ += line.height;
        lines_.push_back(std::move(line));
        line = Line();
    };

    auto pastLargest = [&] {
        return height_ > kLargestExtent || std::max(width_, line.width) > kLargestExtent;
    };
    FontRef runFont;
    std::string runText;
    for (std::size_t i = 0; i < text.size() && !pastLargest();) {
        uint32_t code = nextCodePoint(text, i);
        if (isLineBreak(code)) {
            if (code == '\r' && i < text.size() && text[i] == '\n') ++i;
            closeRun(runFont, runText);
            closeLine();
            continue;
        }
        const FontRef& font = chooser.fontFor(code);
        if (font != runFont) {
            closeRun(runFont, runText);
            runFont = font;
        }
        appendUTF8(runText, code);
        ++runCharacters;
    }
    closeRun(runFont, runText);
    closeLine();
}

namespace {

// The alpha bytes of a rendered run's ARGB8888 pixels, which hold its coverage.
CoverageView coverageOf(const SDL_Surface* run) {
    constexpr int kAlphaByte = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 3 : 0;
    return {static_cast<const uint8_t*>(run->pixels) + kAlphaByte, run->w, run->h, run->pitch, 4};
}

} // namespace

void TextLayout::draw(Bitmap& target, int x, int y, const float colour[4], bool bottomUp) const {
    if (!target.hasAlpha()) return;
    const CoverageInk& ink = CoverageInk::forColour(colour);
    int lineTop = y;
    for (const Line& line : lines_) {
        int left = x;
        if (align_ == TextAlign::centre) left += static_cast<int>((width_ - line.width) / 2);
        if (align_ == TextAlign::right) left += static_cast<int>(width_ - line.width);
        for (const Run& run : line.runs) {
            int top = lineTop + line.ascent - TTF_FontAscent(run.font->ttf);
            if (run.composed) {
                if (run.composed->width > 0)
                    ink.draw(target, run.composed->view(coverage_), left, top, bottomUp);
                left += run.width;
                continue;
            }
            Surface later = run.rendered ? nullptr : render(run.font->ttf, run.text);
            const SDL_Surface* surface = run.rendered ? run.rendered.get() : later.get();
            if (surface) ink.draw(target, coverageOf(surface), left, top, bottomUp);
            left += run.width;
        }
        lineTop += line.height;
    }
}

} // namespace lk::media
