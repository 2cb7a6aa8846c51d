#pragma once
// Text laid out in lines with a font, size and alignment, and drawn into a
// bitmap. Characters the font lacks come from fallback faces: each line is
// split into runs of characters one face covers. Lines break at line feeds
// only; each line is aligned within the width of the widest.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/Bitmap.h"
#include "platform/media/GlyphCache.h"

typedef struct _TTF_Font TTF_Font;
struct SDL_Surface;

namespace lk::media {

// An SDL_ttf font and the glyph cache of the same face and size.
struct OpenFont;

enum class TextAlign { left = 0, centre = 1, right = 2 };

class TextLayout {
public:
    // fontName as findFont takes it; invalid UTF-8 shows as U+FFFD.
    TextLayout(const std::string& text, const std::string& fontName, float size, TextAlign align);

    // False when no font could be opened; the layout is then empty.
    bool hasFont() const { return hasFont_; }
    // Layout stops once past kLargestExtent either way (no texture is larger),
    // so a text too large for any texture still reports a size past that.
    int width() const { return clamped(width_); }
    int height() const { return clamped(height_); }

    static constexpr int64_t kLargestExtent = 1 << 16;

    // Draws the text in colour (components 0 to 1) over target, an RGBA
    // premultiplied bitmap, the block's top-left at (x, y) counted from the
    // top. With bottomUp the target's rows run bottom first (as OpenGL takes
    // them) and the text is stored upside down accordingly.
    void draw(Bitmap& target, int x, int y, const float colour[4], bool bottomUp = false) const;

private:
    struct FreeSurface {
        void operator()(SDL_Surface* surface) const;
    };
    using Surface = std::unique_ptr<SDL_Surface, FreeSurface>;
    struct Run {
        std::shared_ptr<const OpenFont> font;
        std::string text;
        int width;
        // Short runs are drawn while measuring, so they are shaped once:
        // composed from the glyph cache where it has every glyph, else
        // rendered by SDL_ttf.
        std::optional<RunCoverage> composed;
        Surface rendered;
    };
    struct Line {
        std::vector<Run> runs;
        int64_t width = 0;
        int ascent = 0;
        int height = 0;
    };

    static Surface render(TTF_Font* font, const std::string& text);
    static int clamped(int64_t extent) { return static_cast<int>(std::min<int64_t>(extent, INT32_MAX)); }

    bool hasFont_ = false;
    // Sums of many lines and runs: 64 bits, so a tall text cannot wrap.
    int64_t width_ = 0;
    int64_t height_ = 0;
    TextAlign align_;
    std::vector<Line> lines_;
    // The composed runs' coverage, one after another.
    std::vector<uint8_t> coverage_;
};

} // namespace lk::media
