#include "platform/media/TextLayout.h"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/media/Fonts.h"
#include "platform/threading/Log.h"

namespace lk::media {

namespace {

// Sizes are kept to a quarter point: the font opens at four times the size at
// a quarter of SDL_ttf's 72 dots per inch.
constexpr int kSizeSteps = 4;
constexpr float kLargestSize = 20000.0f;
constexpr std::size_t kOpenFontLimit = 64;

std::mutex fontMutex;

using FontRef = std::shared_ptr<TTF_Font>;

// Open fonts by face and size. Layouts hold their own references, so
// dropping the cache when it is full closes nothing still in use.
FontRef openFont(const FontFace& face, int steps) {
    std::lock_guard lock(fontMutex);
    static bool initialised = TTF_Init() == 0;
    if (!initialised) return nullptr;
    static std::map<std::tuple<std::string, int, int>, FontRef> cache;
    auto key = std::make_tuple(face.file, face.index, steps);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    TTF_Font* font =
        TTF_OpenFontIndexDPI(face.file.c_str(), steps, face.index, 72 / kSizeSteps, 72 / kSizeSteps);
    if (!font) return nullptr;
    if (cache.size() >= kOpenFontLimit) cache.clear();
    FontRef ref(font, [](TTF_Font* f) {
        std::lock_guard closing(fontMutex);
        TTF_CloseFont(f);
    });
    cache.emplace(key, ref);
    return ref;
}

constexpr uint32_t kReplacement = 0xFFFD;

// The next code point of text from i (advanced past it); malformed bytes give U+FFFD.
uint32_t nextCodePoint(const std::string& text, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i++);
    if (lead < 0x80) return lead;
    int extra = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
    if (extra < 0) return kReplacement;
    uint32_t code = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return kReplacement;
        code = (code << 6) | (byte(i++) & 0x3F);
    }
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
// them; a character no face has stays with the primary font.
class FaceChooser {
public:
    FaceChooser(FontRef primary, std::string family, int steps)
        : primary_(std::move(primary)), family_(std::move(family)), steps_(steps) {}

    FontRef fontFor(uint32_t code) {
        if (code < 0x20 || TTF_GlyphIsProvided32(primary_.get(), code)) return primary_;
        std::optional<FontFace> face = fallbackFace(code, family_);
        if (!face) return primary_;
        FontRef font = openFont(*face, steps_);
        return font ? font : primary_;
    }

private:
    FontRef primary_;
    std::string family_;
    int steps_;
};

} // namespace

TextLayout::TextLayout(const std::string& text, const std::string& fontName, float size, TextAlign align)
    : align_(align) {
    if (!(size > 0)) size = 12.0f;
    size = std::min(size, kLargestSize);
    int steps = std::max(1, static_cast<int>(std::lround(size * kSizeSteps)));
    std::optional<FontFace> face = findFont(fontName);
    FontRef primary = face ? openFont(*face, steps) : nullptr;
    if (!primary) {
        lk::logFormat("No font available for \"%s\"", fontName.c_str());
        return;
    }
    hasFont_ = true;
    if (text.empty()) return;
    FaceChooser chooser(primary, face->family, steps);

    Line line;
    auto closeRun = [&](FontRef& font, std::string& runText) {
        if (runText.empty()) return;
        int w = 0, h = 0;
        TTF_SizeUTF8(font.get(), runText.c_str(), &w, &h);
        line.runs.push_back({font, std::move(runText), w});
        line.width += w;
        runText.clear();
    };
    auto closeLine = [&] {
        int ascent = TTF_FontAscent(primary.get());
        int descent = -TTF_FontDescent(primary.get());
        for (const Run& run : line.runs) {
            ascent = std::max(ascent, TTF_FontAscent(run.font.get()));
            descent = std::max(descent, -TTF_FontDescent(run.font.get()));
        }
        line.ascent = ascent;
        line.height = std::max(TTF_FontLineSkip(primary.get()), ascent + descent);
        width_ = std::max(width_, line.width);
        height_ += line.height;
        lines_.push_back(std::move(line));
        line = Line();
    };

    FontRef runFont;
    std::string runText;
    for (std::size_t i = 0; i < text.size();) {
        uint32_t code = nextCodePoint(text, i);
        if (isLineBreak(code)) {
            if (code == '\r' && i < text.size() && text[i] == '\n') ++i;
            closeRun(runFont, runText);
            closeLine();
            continue;
        }
        FontRef font = chooser.fontFor(code);
        if (font != runFont) {
            closeRun(runFont, runText);
            runFont = font;
        }
        appendUTF8(runText, code);
    }
    closeRun(runFont, runText);
    closeLine();
}

namespace {

// Coverage of a rendered run (ARGB8888, alpha = coverage) composited over the
// premultiplied target in the given colour.
void composite(Bitmap& target, const SDL_Surface* run, int left, int top, const float colour[4]) {
    auto channel = [](float c) {
        return static_cast<unsigned>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255));
    };
    const unsigned r = channel(colour[0]), g = channel(colour[1]), b = channel(colour[2]),
                   a = channel(colour[3]);
    for (int y = std::max(0, -top); y < run->h && top + y < target.height; ++y) {
        const auto* in =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(run->pixels) + y * run->pitch);
        uint8_t* out = target.row(top + y);
        for (int x = std::max(0, -left); x < run->w && left + x < target.width; ++x) {
            unsigned coverage = in[x] >> 24;
            if (coverage == 0) continue;
            unsigned alpha = (coverage * a + 127) / 255;
            uint8_t* p = out + static_cast<std::size_t>(left + x) * 4;
            unsigned keep = 255 - alpha;
            p[0] = static_cast<uint8_t>((r * alpha + p[0] * keep + 127) / 255);
            p[1] = static_cast<uint8_t>((g * alpha + p[1] * keep + 127) / 255);
            p[2] = static_cast<uint8_t>((b * alpha + p[2] * keep + 127) / 255);
            p[3] = static_cast<uint8_t>(alpha + (p[3] * keep + 127) / 255);
        }
    }
}

} // namespace

void TextLayout::draw(Bitmap& target, int x, int y, const float colour[4]) const {
    if (!target.hasAlpha()) return;
    int lineTop = y;
    for (const Line& line : lines_) {
        int left = x;
        if (align_ == TextAlign::centre) left += (width_ - line.width) / 2;
        if (align_ == TextAlign::right) left += width_ - line.width;
        for (const Run& run : line.runs) {
            SDL_Surface* surface =
                TTF_RenderUTF8_Blended(run.font.get(), run.text.c_str(), SDL_Color{255, 255, 255, 255});
            if (surface && surface->format->format == SDL_PIXELFORMAT_ARGB8888) {
                composite(target, surface, left, lineTop + line.ascent - TTF_FontAscent(run.font.get()),
                          colour);
            }
            SDL_FreeSurface(surface);
            left += run.width;
        }
        lineTop += line.height;
    }
}

} // namespace lk::media
