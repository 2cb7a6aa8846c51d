#pragma once
// Coverage (0 to 255 per pixel) drawn in one colour over an RGBA
// premultiplied bitmap: the source pixel for each coverage value is worked
// out once per colour, so drawing a pixel is a look-up and, over ink already
// there, one blend.
#include <cstddef>
#include <cstdint>

#include "platform/media/Bitmap.h"

namespace lk::media {

// Coverage bytes in rows: step bytes from one pixel to the next (4 when read
// out of 32-bit pixels), pitch bytes from one row to the next.
struct CoverageView {
    const uint8_t* first = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t pitch = 0;
    int step = 1;
};

class CoverageInk {
public:
    // Components 0 to 1, clamped.
    explicit CoverageInk(const float colour[4]);

    // This thread's ink for colour, made again only when the colour (as
    // bytes) differs from the last one asked for.
    static const CoverageInk& forColour(const float colour[4]);

    // Coverage over target with its top-left at (left, top) counted from the
    // top; with bottomUp the target's rows run bottom first. Pixels outside
    // the target are skipped.
    void draw(Bitmap& target, const CoverageView& coverage, int left, int top, bool bottomUp) const;

private:
    template <int Step>
    void drawRows(Bitmap& target, const CoverageView& coverage, int left, int top, bool bottomUp) const;

    static void channelsOf(const float colour[4], uint8_t channels[4]);
    void fill(const uint8_t channels[4]);

    uint8_t channels_[4];
    // Premultiplied source pixel and its alpha's complement per coverage value.
    uint8_t source_[256][4];
    uint8_t keep_[256];
};

} // namespace lk::media
