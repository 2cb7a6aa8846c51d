#include "platform/media/GlyphCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cstring>

namespace lk::media {

namespace {

// SDL_ttf's own 26.6 rounding.
int floor26(int x) { return (x & -64) / 64; }

// Faces are opened and closed through one library, which is not safe to share unlocked.
std::mutex libraryMutex;

FT_Library library() {
    static FT_Library shared = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return shared;
}

// The charmap SDL_ttf picks: UCS-4 first, then any other Unicode one.
void selectCharmap(FT_Face face) {
    FT_CharMap found = nullptr;
    for (int i = 0; i < face->num_charmaps && !found; ++i) {
        FT_CharMap map = face->charmaps[i];
        if (map->platform_id == 3 && map->encoding_id == 10) found = map;
    }
    for (int i = 0; i < face->num_charmaps && !found; ++i) {
        FT_CharMap map = face->charmaps[i];
        if ((map->platform_id == 3 && (map->encoding_id == 1 || map->encoding_id == 0)) ||
            (map->platform_id == 2 && map->encoding_id == 1) || map->platform_id == 0)
            found = map;
    }
    if (found) FT_Set_Charmap(face, found);
}

// Glyphs beyond this many (texts of many scripts), or pixels beyond this many
// bytes (large sizes), start the cache afresh; a glyph larger than a tenth of
// that is not kept, and its run is left to SDL_ttf.
constexpr std::size_t kGlyphLimit = 4096;
constexpr std::size_t kPixelByteLimit = 16 << 20;
constexpr std::size_t kLargestGlyphBytes = kPixelByteLimit / 10;

constexpr FT_Int32 kMeasureFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL;
constexpr FT_Int32 kRenderFlags = kMeasureFlags | FT_LOAD_COLOR;

} // namespace

std::unique_ptr<GlyphCache> GlyphCache::open(const std::string& file, int index, int size, int dpi,
                                             int ascent, int height) {
    std::lock_guard lock(libraryMutex);
    if (!library()) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library(), file.c_str(), index, &face) != 0 || !face) return nullptr;
    selectCharmap(face);
    hb_font_t* font = FT_IS_SCALABLE(face) ? hb_ft_font_create(face, nullptr) : nullptr;
    if (!font) {
        FT_Done_Face(face);
        return nullptr;
    }
    // Set up in SDL_ttf's order: load flags, then the size the font is told of.
    hb_ft_font_set_load_flags(font, kMeasureFlags);
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size) * 64, dpi, dpi) != 0) {
        hb_font_destroy(font);
        FT_Done_Face(face);
        return nullptr;
    }
    hb_ft_font_changed(font);
    return std::unique_ptr<GlyphCache>(new GlyphCache(face, font, ascent, height));
}

GlyphCache::GlyphCache(FT_Face face, hb_font_t* font, int ascent, int height)
    : face_(face), font_(font), buffer_(hb_buffer_create()), ascent_(ascent), height_(height) {}

GlyphCache::~GlyphCache() {
    hb_buffer_destroy(buffer_);
    hb_font_destroy(font_);
    std::lock_guard lock(libraryMutex);
    FT_Done_Face(face_);
}

const GlyphCache::Glyph* GlyphCache::glyph(unsigned index) {
    auto found = glyphs_.find(index);
    if (found != glyphs_.end()) return &found->second;
    if (FT_Load_Glyph(face_, index, kMeasureFlags) != 0) return nullptr;
    Glyph& made = glyphs_[index];
    FT_GlyphSlot slot = face_->glyph;
    made.boxLeft = slot->bitmap_left;
    made.boxTop = slot->bitmap_top;
    made.boxRows = static_cast<int>(slot->bitmap.rows);
    made.boxWidth = static_cast<int>(slot->bitmap.width);
    // An outline has no bitmap yet: the box comes from its metrics, rounded outward.
    if (made.boxLeft == 0 && made.boxTop == 0 && made.boxRows == 0 && made.boxWidth == 0) {
        const FT_Glyph_Metrics& m = slot->metrics;
        int minX = floor26(static_cast<int>(m.horiBearingX));
        int maxX = floor26(static_cast<int>(m.horiBearingX + m.width) + 63);
        int maxY = floor26(static_cast<int>(m.horiBearingY));
        int minY = maxY - floor26(static_cast<int>(m.height) + 63);
        made = Glyph{minX, maxY, maxX - minX, maxY - minY, false, 0, 0, 0, 0, {}};
    }
    // Only grey outlines are kept as they are: other glyphs leave the run to SDL_ttf.
    if (FT_Load_Glyph(face_, index, kRenderFlags) != 0 || slot->format != FT_GLYPH_FORMAT_OUTLINE ||
        FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0 || slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return &made;
    const FT_Bitmap& bitmap = slot->bitmap;
    std::size_t bytes = static_cast<std::size_t>(bitmap.width) * bitmap.rows;
    if (bytes > kLargestGlyphBytes) return &made;
    pixelBytes_ += bytes;
    made.grey = true;
    made.left = slot->bitmap_left;
    made.top = slot->bitmap_top;
    made.width = static_cast<int>(bitmap.width);
    made.rows = made.width == 0 ? 0 : static_cast<int>(bitmap.rows);
    made.pixels.resize(static_cast<std::size_t>(made.width) * made.rows);
    for (int y = 0; y < made.rows; ++y)
        std::memcpy(made.pixels.data() + static_cast<std::size_t>(y) * made.width,
                    bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch, made.width);
    return &made;
}

bool GlyphCache::compose(const std::string& text, std::vector<uint8_t>& store, RunCoverage& out) {
    std::lock_guard lock(mutex_);
    // Only between runs: the run being composed holds pointers into the cache.
    if (glyphs_.size() >= kGlyphLimit || pixelBytes_ >= kPixelByteLimit) {
        glyphs_.clear();
        pixelBytes_ = 0;
    }
    hb_buffer_reset(buffer_);
    hb_buffer_set_direction(buffer_, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer_, HB_SCRIPT_UNKNOWN);
    // As SDL_ttf takes it: up to the first NUL.
    hb_buffer_add_utf8(buffer_, text.c_str(), -1, 0, -1);
    hb_shape(font_, buffer_, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer_, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer_, &count);

    // The surface's bounds, measured as SDL_ttf measures them.
    int penX = 0, penY = 0;
    int minX = 0, maxX = 0, minY = 0, maxY = height_;
    placed_.clear();
    for (unsigned g = 0; g < count; ++g) {
        const Glyph* cached = glyph(infos[g].codepoint);
        if (!cached || !cached->grey) return false;
        int x = penX + positions[g].x_offset;
        int y = penY + ascent_ * 64 - positions[g].y_offset;
        penX += positions[g].x_advance;
        penY += positions[g].y_advance;
        placed_.push_back({cached, x, y});
        int boxX = floor26(x) + cached->boxLeft, boxY = floor26(y) - cached->boxTop;
        minX = std::min(minX, boxX);
        maxX = std::max(maxX, boxX + cached->boxWidth);
        minY = std::min(minY, boxY);
        maxY = std::max(maxY, boxY + cached->boxRows);
    }
    maxX = std::max(maxX, floor26(penX));
    out = RunCoverage{maxX - minX, maxY - minY, store.size()};
    if (out.width == 0) return true;

    // Overlapping glyphs combine by OR, as SDL_ttf blits them.
    const int startX = -minX, startY = -minY;
    store.resize(out.offset + static_cast<std::size_t>(out.width) * out.height);
    uint8_t* canvas = store.data() + out.offset;
    std::memset(canvas, 0, static_cast<std::size_t>(out.width) * out.height);
    for (const Placed& place : placed_) {
        const Glyph& g = *place.glyph;
        int left = startX + floor26(place.x) + g.left, top = startY + floor26(place.y) - g.top;
        int x0 = std::max(0, -left), x1 = std::min(g.width, out.width - left);
        int y0 = std::max(0, -top), y1 = std::min(g.rows, out.height - top);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* from = g.pixels.data() + static_cast<std::size_t>(y) * g.width;
            uint8_t* to = canvas + static_cast<std::size_t>(top + y) * out.width + left;
            for (int x = x0; x < x1; ++x) to[x] |= from[x];
        }
    }
    return true;
}

} // namespace lk::media
