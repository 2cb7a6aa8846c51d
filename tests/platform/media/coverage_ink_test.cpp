#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/media/Bitmap.h"
#include "platform/media/CoverageInk.h"

namespace {

using lk::media::Bitmap;
using lk::media::CoverageInk;
using lk::media::CoverageView;

// x * y / 255 rounded to nearest, by plain division.
unsigned scaled(unsigned x, unsigned y) { return (2 * x * y + 255) / 510; }

unsigned byteOf(float c) { return static_cast<unsigned>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255)); }

// The colour at coverage over a premultiplied pixel, by the textbook formula.
void referenceOver(uint8_t* p, unsigned coverage, const float colour[4]) {
    unsigned alpha = scaled(coverage, byteOf(colour[3]));
    unsigned source[4] = {scaled(byteOf(colour[0]), alpha), scaled(byteOf(colour[1]), alpha),
                          scaled(byteOf(colour[2]), alpha), alpha};
    for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(source[c] + scaled(p[c], 255 - alpha));
}

// Premultiplied pixels of every kind: transparent ones, faint, half and opaque ink.
Bitmap patterned(int width, int height) {
    Bitmap bitmap(width, height, 4);
    for (int i = 0; i < width * height; ++i) {
        uint8_t* p = bitmap.pixels.data() + i * 4;
        unsigned a = (i % 5 == 0) ? 0 : (i * 37) % 256;
        p[3] = static_cast<uint8_t>(a);
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(a == 0 ? 0 : (i * (c + 11)) % (a + 1));
    }
    return bitmap;
}

// One pass of coverage at (left, top) the way the reference draws it.
void referenceDraw(Bitmap& target, const std::vector<uint8_t>& coverage, int width, int height, int left,
                   int top, bool bottomUp, const float colour[4]) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int tx = left + x, ty = top + y;
            if (tx < 0 || ty < 0 || tx >= target.width || ty >= target.height) continue;
            unsigned value = coverage[y * width + x];
            if (value == 0) continue;
            int row = bottomUp ? target.height - 1 - ty : ty;
            referenceOver(target.row(row) + tx * 4, value, colour);
        }
    }
}

struct Pass {
    int left, top;
};

// Every coverage value (16 x 16, each once) in a few colours, passes that
// overlap each other and the target's edges, read as bytes and as the alpha
// of 32-bit pixels: the bytes equal the plain arithmetic's.
TEST(CoverageInk, EveryCoverageValueInEachColourMatchesThePlainArithmetic) {
    const float colours[][4] = {
        {1, 1, 1, 1},    {1, 0.5f, 0.25f, 1}, {0.2f, 0.9f, 0.6f, 0.5f},
        {1, 1, 1, 0.1f}, {0.7f, 0.3f, 1, 0},  {1.5f, -0.2f, 0.5f, 0.75f},
        {0, 0, 0, 1},
    };
    constexpr int side = 16;
    std::vector<uint8_t> coverage(side * side);
    for (int i = 0; i < side * side; ++i) coverage[i] = static_cast<uint8_t>((i * 97) % 256);
    // The same values as the alpha bytes of ARGB pixels (alpha highest, so byte 3 here).
    std::vector<uint8_t> wide(side * side * 4, 0x5A);
    for (int i = 0; i < side * side; ++i) wide[i * 4 + 3] = coverage[i];

    const std::vector<Pass> passes = {{2, 3}, {9, 5}, {-4, -6}, {14, 12}, {2, 3}};
    for (const auto& colour : colours) {
        for (bool bottomUp : {false, true}) {
            for (int step : {1, 4}) {
                SCOPED_TRACE("colour " + std::to_string(colour[0]) + "," + std::to_string(colour[1]) + "," +
                             std::to_string(colour[2]) + "," + std::to_string(colour[3]) +
                             (bottomUp ? " bottom up" : " top down") + " step " + std::to_string(step));
                Bitmap drawn = patterned(24, 20), expected = drawn;
                const CoverageInk ink(colour);
                CoverageView view{step == 1 ? coverage.data() : wide.data() + 3, side, side, side * step,
                                  step};
                for (Pass pass : passes) {
                    ink.draw(drawn, view, pass.left, pass.top, bottomUp);
                    referenceDraw(expected, coverage, side, side, pass.left, pass.top, bottomUp, colour);
                }
                ASSERT_EQ(drawn.pixels, expected.pixels);
            }
        }
    }
}

// The thread's kept ink is made again whenever the colour's bytes change,
// also back to an earlier colour or by one step of one channel.
TEST(CoverageInk, TheKeptInkFollowsEachChangeOfColour) {
    const float colours[][4] = {{1, 1, 1, 1},       {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f},
                                {1, 1, 1, 1},       {1, 1, 1, 254 / 255.0f},  {1, 1, 1, 1},
                                {0.2f, 0.4f, 1, 1}, {0.2f, 0.4f, 1, 0.3f}};
    std::vector<uint8_t> coverage(256);
    for (int i = 0; i < 256; ++i) coverage[i] = static_cast<uint8_t>(i);
    CoverageView view{coverage.data(), 16, 16, 16, 1};
    for (const auto& colour : colours) {
        SCOPED_TRACE(std::to_string(colour[3]));
        Bitmap kept = patterned(16, 16), fresh = kept;
        CoverageInk::forColour(colour).draw(kept, view, 0, 0, false);
        CoverageInk(colour).draw(fresh, view, 0, 0, false);
        ASSERT_EQ(kept.pixels, fresh.pixels);
    }
}

TEST(CoverageInk, NothingOutsideTheTargetOrOverARGBBitmapIsTouched) {
    const float white[4] = {1, 1, 1, 1};
    const CoverageInk ink(white);
    std::vector<uint8_t> coverage(8 * 8, 255);
    CoverageView view{coverage.data(), 8, 8, 8, 1};
    Bitmap target = patterned(10, 10), before = target;
    for (Pass far : {Pass{10, 0}, Pass{0, 10}, Pass{-8, 0}, Pass{0, -8}, Pass{-1000, 1000}})
        ink.draw(target, view, far.left, far.top, false);
    EXPECT_EQ(target.pixels, before.pixels);
    Bitmap rgb(10, 10, 3), rgbBefore = rgb;
    ink.draw(rgb, view, 0, 0, false);
    EXPECT_EQ(rgb.pixels, rgbBefore.pixels);
}

} // namespace
