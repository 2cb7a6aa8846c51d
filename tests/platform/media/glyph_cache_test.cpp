#include <SDL2/SDL_ttf.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/Fonts.h"
#include "platform/media/GlyphCache.h"

namespace {

using lk::media::FontFace;
using lk::media::GlyphCache;
using lk::media::RunCoverage;

// Text sizes are kept in quarter points, opened at a quarter of 72 dots per inch.
constexpr int kDotsPerInch = 18;

struct TTFFont {
    TTF_Font* font;
    ~TTFFont() { TTF_CloseFont(font); }
};

struct Case {
    const char* text;
    const char* fontName;
    // The face of this character, as a fallback face for the font's family; 0 for the font itself.
    uint32_t fallbackFor = 0;
};

std::optional<FontFace> faceOf(const Case& c) {
    std::optional<FontFace> named = lk::media::findFont(c.fontName);
    if (!named || c.fallbackFor == 0) return named;
    return lk::media::fallbackFace(c.fallbackFor, named->family);
}

// Each run composed from the cache against the alpha of SDL_ttf's blended
// rendering of it, at sizes whole and fractional, in the faces labels use
// and the fallback faces other scripts take: size and every byte.
TEST(GlyphCache, RunsComposeByteForByteWhatSDLTTFRenders) {
    ASSERT_EQ(TTF_Init(), 0);
    const Case cases[] = {
        {"AVAWAY To.", "ArialMT"},
        {"AVAWAY To.", "TimesNewRomanPSMT"},
        {"WAVE Ta Te Yo fi ffl", "ArialMT"},
        {"Score 0123456789", "ArialMT"},
        {"Score 98765", "Arial-BoldMT"},
        {"  two  spaces  ", "CourierNewPSMT"},
        {" ", "ArialMT"},
        {"i", "ArialMT"},
        {"Café naïve façade Ærø ŒŠŽ", "TimesNewRomanPSMT"},
        {"e\xCC\x81 a\xCC\x88\xCC\x81 combining", "ArialMT"},
        {"Ωμέγα Привет", "ArialMT"},
        {"日本語のテキスト", "ArialMT", 0x65E5},
        {"中文标点，。", "ArialMT", 0x4E2D},
        {"مرحبا بالعالم", "ArialMT", 0x645},
        {"שלום עולם", "ArialMT", 0x5E9},
        // Devanagari, which no installed face has: the font's missing-glyph boxes.
        {"\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80", "ArialMT"},
        {"\xE2\x9C\x93 \xE2\x98\x85 \xE2\x86\x92", "ArialMT", 0x2713},
        {"tab\there", "ArialMT"},
    };
    // Quarter points: 7, 12, 12.25, 13.5, 24, 40.5 and 100.
    const int sizes[] = {28, 48, 49, 54, 96, 162, 400};
    std::vector<uint8_t> store;
    for (const Case& c : cases) {
        std::optional<FontFace> face = faceOf(c);
        ASSERT_TRUE(face) << c.text;
        for (int steps : sizes) {
            SCOPED_TRACE(std::string(c.text) + " in " + face->file + " at " + std::to_string(steps / 4.0));
            TTFFont sdl{
                TTF_OpenFontIndexDPI(face->file.c_str(), steps, face->index, kDotsPerInch, kDotsPerInch)};
            ASSERT_TRUE(sdl.font);
            std::unique_ptr<GlyphCache> cache =
                GlyphCache::open(face->file, face->index, steps, kDotsPerInch, TTF_FontAscent(sdl.font),
                                 TTF_FontHeight(sdl.font));
            ASSERT_TRUE(cache);
            // Twice: the second time from glyphs already kept.
            for (int pass = 0; pass < 2; ++pass) {
                store.assign(5, 0xEE);
                RunCoverage run;
                ASSERT_TRUE(cache->compose(c.text, store, run));
                EXPECT_EQ(run.offset, 5u) << "appended after what the store held";
                SDL_Surface* rendered =
                    TTF_RenderUTF8_Blended(sdl.font, c.text, SDL_Color{255, 255, 255, 255});
                if (!rendered) {
                    EXPECT_EQ(run.width, 0);
                    continue;
                }
                ASSERT_EQ(rendered->format->format, SDL_PIXELFORMAT_ARGB8888);
                EXPECT_EQ(run.width, rendered->w);
                EXPECT_EQ(run.height, rendered->h);
                int differing = 0;
                if (run.width == rendered->w && run.height == rendered->h) {
                    for (int y = 0; y < run.height; ++y) {
                        const auto* row = reinterpret_cast<const uint32_t*>(
                            static_cast<const uint8_t*>(rendered->pixels) + y * rendered->pitch);
                        for (int x = 0; x < run.width; ++x)
                            differing += (row[x] >> 24) != store[run.offset + y * run.width + x];
                    }
                }
                EXPECT_EQ(differing, 0);
                SDL_FreeSurface(rendered);
            }
        }
    }
}

// Nothing is drawn, and the store is left as it was, when the text shapes to
// no ink and no advance; a face that is not there opens no cache.
TEST(GlyphCache, AnEmptyRunAndAMissingFace) {
    std::optional<FontFace> face = lk::media::findFont("ArialMT");
    ASSERT_TRUE(face);
    ASSERT_EQ(TTF_Init(), 0);
    TTFFont sdl{TTF_OpenFontIndexDPI(face->file.c_str(), 48, face->index, kDotsPerInch, kDotsPerInch)};
    std::unique_ptr<GlyphCache> cache = GlyphCache::open(face->file, face->index, 48, kDotsPerInch,
                                                         TTF_FontAscent(sdl.font), TTF_FontHeight(sdl.font));
    ASSERT_TRUE(cache);
    std::vector<uint8_t> store(3, 7);
    RunCoverage run;
    ASSERT_TRUE(cache->compose("", store, run));
    EXPECT_EQ(run.width, 0);
    EXPECT_EQ(store, std::vector<uint8_t>(3, 7));
    EXPECT_EQ(TTF_RenderUTF8_Blended(sdl.font, "", SDL_Color{255, 255, 255, 255}), nullptr);
    EXPECT_FALSE(GlyphCache::open("/nonexistent/font.ttf", 0, 48, kDotsPerInch, 10, 12));
    EXPECT_FALSE(GlyphCache::open(face->file, 99, 48, kDotsPerInch, 10, 12)) << "no such face in the file";
}

// A glyph too large to keep (here about 3,000 pixels high) leaves its run to
// SDL_ttf, the store as it was; the same face keeps composing smaller runs.
TEST(GlyphCache, GlyphsTooLargeToKeepLeaveTheirRunToSDLTTF) {
    std::optional<FontFace> face = lk::media::findFont("ArialMT");
    ASSERT_TRUE(face);
    ASSERT_EQ(TTF_Init(), 0);
    const int huge = 12000;
    TTFFont sdl{TTF_OpenFontIndexDPI(face->file.c_str(), huge, face->index, kDotsPerInch, kDotsPerInch)};
    ASSERT_TRUE(sdl.font);
    std::unique_ptr<GlyphCache> cache = GlyphCache::open(face->file, face->index, huge, kDotsPerInch,
                                                         TTF_FontAscent(sdl.font), TTF_FontHeight(sdl.font));
    ASSERT_TRUE(cache);
    std::vector<uint8_t> store(3, 7);
    RunCoverage run;
    EXPECT_FALSE(cache->compose("W", store, run));
    EXPECT_EQ(store, std::vector<uint8_t>(3, 7));
    EXPECT_TRUE(cache->compose(".", store, run)) << "a small glyph of the same face is kept";
}

} // namespace
