#pragma once
// An 8-bit RGB or RGBA pixel buffer, rows packed without padding, and the
// pixel work done on it: premultiplying, flipping, multiplying and rotating.
#include <cstdint>
#include <vector>

namespace lk::media {

struct Bitmap {
    Bitmap() = default;
    Bitmap(int width, int height, int bytesPerPixel)
        : width(width), height(height), bytesPerPixel(bytesPerPixel),
          pixels(static_cast<std::size_t>(width) * height * bytesPerPixel) {}

    int width = 0;
    int height = 0;
    // 4 with alpha, 3 without.
    int bytesPerPixel = 4;
    std::vector<uint8_t> pixels;

    bool hasAlpha() const { return bytesPerPixel == 4; }
    int bytesPerRow() const { return width * bytesPerPixel; }
    int bitsPerPixel() const { return bytesPerPixel * 8; }
    uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * bytesPerRow(); }
    const uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * bytesPerRow(); }
};

// c x a / 255, rounded to nearest, without a division.
inline uint8_t premultiplied(unsigned c, unsigned a) {
    unsigned v = c * a + 128;
    return static_cast<uint8_t>((v + (v >> 8)) >> 8);
}

// Colour channels times alpha, rounded; RGB bitmaps are left as they are.
void premultiply(Bitmap& bitmap);
// Swaps row i with row height-1-i; the middle row of an odd height stays.
void flipRows(Bitmap& bitmap);
// Each channel times its factor in double precision, truncated toward zero,
// the low 8 bits kept; alpha only when the bitmap has it.
void multiplyChannels(Bitmap& bitmap, double red, double green, double blue, double alpha);

// The picture rotated counter-clockwise by degrees about its centre on a
// transparent RGBA canvas whose size bounds the rotated corners.
Bitmap rotated(const Bitmap& source, float degrees);
// The canvas size rotated() uses for a w x h picture.
void rotatedSize(double w, double h, float degrees, int* width, int* height);

} // namespace lk::media
