#include "platform/media/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace lk::media {

void premultiply(Bitmap& bitmap) {
    if (!bitmap.hasAlpha()) return;
    uint8_t* p = bitmap.pixels.data();
    uint8_t* end = p + bitmap.pixels.size();
    for (; p < end; p += 4) {
        unsigned a = p[3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) p[c] = premultiplied(p[c], a);
    }
}

void flipRows(Bitmap& bitmap) {
    const std::size_t stride = static_cast<std::size_t>(bitmap.bytesPerRow());
    std::vector<uint8_t> spare(stride);
    for (int i = 0; i < bitmap.height / 2; ++i) {
        uint8_t* top = bitmap.row(i);
        uint8_t* bottom = bitmap.row(bitmap.height - 1 - i);
        std::memcpy(spare.data(), top, stride);
        std::memcpy(top, bottom, stride);
        std::memcpy(bottom, spare.data(), stride);
    }
}

void multiplyChannels(Bitmap& bitmap, double red, double green, double blue, double alpha) {
    const double factors[4] = {red, green, blue, alpha};
    const int channels = bitmap.hasAlpha() ? 4 : 3;
    uint8_t* p = bitmap.pixels.data();
    uint8_t* end = p + bitmap.pixels.size();
    for (; p < end; p += bitmap.bytesPerPixel) {
        for (int c = 0; c < channels; ++c) {
            // Out-of-range products wrap to their low byte; non-finite ones become 0.
            double product = p[c] * factors[c];
            auto whole = std::isfinite(product) && std::fabs(product) < 2147483647.0
                             ? static_cast<int64_t>(product)
                             : int64_t{0};
            p[c] = static_cast<uint8_t>(whole & 0xFF);
        }
    }
}

namespace {

constexpr int kMaxRotatedSide = 32768;

double radians(float degrees) { return static_cast<double>(degrees) * std::numbers::pi / 180.0; }

} // namespace

void rotatedSize(double w, double h, float degrees, int* width, int* height) {
    double c = std::cos(radians(degrees));
    double s = std::sin(radians(degrees));
    // The corner vectors (w, 0) and (0, h), rotated; single precision before the magnitude.
    float p1x = static_cast<float>(w * c), p1y = static_cast<float>(w * s);
    float p2x = static_cast<float>(-h * s), p2y = static_cast<float>(h * c);
    double newWidth = std::fabs(p1x) + std::fabs(p2x);
    double newHeight = std::fabs(p1y) + std::fabs(p2y);
    // Rounding to the nearest pixel absorbs the float noise of right angles (1e-14 x h).
    *width = std::isfinite(newWidth) ? static_cast<int>(std::lround(newWidth)) : 0;
    *height = std::isfinite(newHeight) ? static_cast<int>(std::lround(newHeight)) : 0;
}

Bitmap rotated(const Bitmap& source, float degrees) {
    int width = 0, height = 0;
    rotatedSize(source.width, source.height, degrees, &width, &height);
    // A canvas no texture could hold is not drawn.
    if (width > kMaxRotatedSide || height > kMaxRotatedSide) width = height = 0;
    Bitmap result(width, height, 4);
    if (width == 0 || height == 0 || source.width == 0 || source.height == 0) return result;
    // Inverse mapping at pixel centres, nearest texel: exact for right angles.
    // Rows run top first, so a counter-clockwise turn on screen is clockwise in
    // row coordinates.
    double c = std::cos(radians(degrees));
    double s = std::sin(radians(degrees));
    double cx = width / 2.0, cy = height / 2.0;
    double sx = source.width / 2.0, sy = source.height / 2.0;
    for (int y = 0; y < height; ++y) {
        uint8_t* out = result.row(y);
        for (int x = 0; x < width; ++x, out += 4) {
            // Screen coordinates are y-up: flip, rotate back, flip again.
            double dx = x + 0.5 - cx;
            double dy = cy - (y + 0.5);
            double ux = dx * c + dy * s;
            double uy = -dx * s + dy * c;
            double fx = ux + sx;
            double fy = sy - uy;
            if (fx < 0 || fy < 0) continue;
            int ix = static_cast<int>(fx);
            int iy = static_cast<int>(fy);
            if (ix >= source.width || iy >= source.height) continue;
            const uint8_t* in = source.row(iy) + static_cast<std::size_t>(ix) * source.bytesPerPixel;
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = source.hasAlpha() ? in[3] : 255;
        }
    }
    return result;
}

} // namespace lk::media
