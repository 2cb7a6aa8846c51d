#pragma once
// A face opened through FreeType and shaped through HarfBuzz as SDL_ttf opens
// and shapes it for the same file, index, size and dots per inch, keeping the
// grey bitmaps of the glyphs it has drawn. A run's coverage is composed from
// them at the places TTF_RenderUTF8_Blended puts them, byte for byte the
// alpha of the surface it would render, without a surface or a new raster.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/media/CoverageInk.h"

typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_font_t hb_font_t;
typedef struct hb_buffer_t hb_buffer_t;

namespace lk::media {

// The coverage of a run, rows of width bytes from offset in the store it was
// composed into; nothing when width is 0.
struct RunCoverage {
    int width = 0;
    int height = 0;
    std::size_t offset = 0;

    CoverageView view(const std::vector<uint8_t>& store) const {
        return {store.data() + offset, width, height, width, 1};
    }
};

class GlyphCache {
public:
    // The face as TTF_OpenFontIndexDPI(file, size, index, dpi, dpi) opens it;
    // ascent and height are that font's TTF_FontAscent and TTF_FontHeight.
    // Null when FreeType cannot open it or it has no outlines to scale.
    static std::unique_ptr<GlyphCache> open(const std::string& file, int index, int size, int dpi, int ascent,
                                            int height);
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // The run's coverage appended to store when every glyph of text is a grey
    // outline; false otherwise (colour glyphs, embedded bitmaps, a glyph that
    // fails to load), store unchanged.
    bool compose(const std::string& text, std::vector<uint8_t>& store, RunCoverage& out);

private:
    struct Glyph {
        // The box SDL_ttf measures a glyph by, from its metrics.
        int boxLeft = 0, boxTop = 0, boxWidth = 0, boxRows = 0;
        bool grey = false;
        // The rendered bitmap and where it sits.
        int left = 0, top = 0, width = 0, rows = 0;
        std::vector<uint8_t> pixels;
    };
    struct Placed {
        const Glyph* glyph;
        int x, y; // 26.6 pen position of the glyph's origin, y down from the top
    };

    GlyphCache(FT_Face face, hb_font_t* font, int ascent, int height);
    const Glyph* glyph(unsigned index);

    std::mutex mutex_;
    FT_Face face_;
    hb_font_t* font_;
    hb_buffer_t* buffer_;
    int ascent_;
    int height_;
    std::unordered_map<unsigned, Glyph> glyphs_;
    std::size_t pixelBytes_ = 0;
    std::vector<Placed> placed_;
};

} // namespace lk::media
