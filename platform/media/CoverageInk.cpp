#include "platform/media/CoverageInk.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lk::media {

void CoverageInk::channelsOf(const float colour[4], uint8_t channels[4]) {
    for (int c = 0; c < 4; ++c)
        channels[c] = static_cast<uint8_t>(std::lround(std::clamp(colour[c], 0.0f, 1.0f) * 255));
}

CoverageInk::CoverageInk(const float colour[4]) {
    uint8_t channels[4];
    channelsOf(colour, channels);
    fill(channels);
}

const CoverageInk& CoverageInk::forColour(const float colour[4]) {
    uint8_t channels[4];
    channelsOf(colour, channels);
    static const float white[4] = {1, 1, 1, 1};
    thread_local CoverageInk last(white);
    if (std::memcmp(channels, last.channels_, 4) != 0) last.fill(channels);
    return last;
}

void CoverageInk::fill(const uint8_t channels[4]) {
    std::memcpy(channels_, channels, 4);
    const unsigned r = channels[0], g = channels[1], b = channels[2], a = channels[3];
    for (unsigned coverage = 0; coverage < 256; ++coverage) {
        unsigned alpha = premultiplied(coverage, a);
        source_[coverage][0] = premultiplied(r, alpha);
        source_[coverage][1] = premultiplied(g, alpha);
        source_[coverage][2] = premultiplied(b, alpha);
        source_[coverage][3] = static_cast<uint8_t>(alpha);
        keep_[coverage] = static_cast<uint8_t>(255 - alpha);
    }
}

void CoverageInk::draw(Bitmap& target, const CoverageView& coverage, int left, int top, bool bottomUp) const {
    if (!target.hasAlpha() || !coverage.first) return;
    if (coverage.step == 1) {
        drawRows<1>(target, coverage, left, top, bottomUp);
    } else if (coverage.step == 4) {
        drawRows<4>(target, coverage, left, top, bottomUp);
    }
}

// The step is a constant here so that the loop reads coverage without a multiply per pixel.
template <int Step>
void CoverageInk::drawRows(Bitmap& target, const CoverageView& coverage, int left, int top,
                           bool bottomUp) const {
    // Bounds held in locals: byte stores may alias anything, so members would be reloaded per pixel.
    const int x0 = std::max(0, -left), x1 = std::min(coverage.width, target.width - left);
    const int y0 = std::max(0, -top), y1 = std::min(coverage.height, target.height - top);
    const int targetHeight = target.height;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* in = coverage.first + y * coverage.pitch + static_cast<std::ptrdiff_t>(x0) * Step;
        int row = bottomUp ? targetHeight - 1 - (top + y) : top + y;
        uint8_t* p = target.row(row) + static_cast<std::size_t>(left + x0) * 4;
        for (int x = x0; x < x1; ++x, p += 4, in += Step) {
            unsigned value = *in;
            if (value == 0) continue;
            const uint8_t* source = source_[value];
            if (p[3] == 0) {
                std::memcpy(p, source, 4);
                continue;
            }
            unsigned keep = keep_[value];
            for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(source[c] + premultiplied(p[c], keep));
        }
    }
}

} // namespace lk::media
