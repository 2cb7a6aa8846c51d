#include "platform/window/WindowIcon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/media/ImageCodec.h"
#include "platform/threading/Log.h"

namespace lk {

namespace {

constexpr std::size_t maxIconFileBytes = 8u << 20;

uint32_t bigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::optional<media::Bitmap> asRGBA(std::optional<media::Bitmap> picture) {
    if (!picture || picture->hasAlpha()) return picture;
    media::Bitmap rgba(picture->width, picture->height, 4);
    for (std::size_t i = 0, n = std::size_t(picture->width) * picture->height; i < n; ++i) {
        std::memcpy(&rgba.pixels[i * 4], &picture->pixels[i * 3], 3);
        rgba.pixels[i * 4 + 3] = 255;
    }
    return rgba;
}

} // namespace

std::optional<media::Bitmap> iconFromIcns(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (length < 8 || std::memcmp(bytes, "icns", 4) != 0) return std::nullopt;
    std::size_t end = std::min<std::size_t>(length, bigEndian32(bytes + 4));
    std::optional<media::Bitmap> best;
    // Entries: a four-letter type, a length counting its own eight bytes, the data.
    for (std::size_t at = 8; at + 8 <= end;) {
        std::size_t entry = bigEndian32(bytes + at + 4);
        if (entry < 8 || entry > end - at) break;
        const unsigned char* image = bytes + at + 8;
        std::size_t size = entry - 8;
        if (size >= sizeof pngSignature && std::memcmp(image, pngSignature, sizeof pngSignature) == 0) {
            auto header = media::headerSize(image, size);
            if (header && header->first <= maxIconSide && header->second <= maxIconSide &&
                (!best || header->first > best->width)) {
                if (auto picture = media::decodeImage(image, size, maxIconSide)) best = std::move(picture);
            }
        }
        at += entry;
    }
    return asRGBA(std::move(best));
}

std::optional<media::Bitmap> loadIconFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<unsigned char> bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        if (bytes.size() > maxIconFileBytes) return std::nullopt;
    }
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "icns", 4) == 0)
        return iconFromIcns(bytes.data(), bytes.size());
    return asRGBA(media::decodeImage(bytes.data(), bytes.size(), maxIconSide));
}

media::Bitmap playerIcon(int side) {
    // A violet disc with a pale play mark: the window's and the desktop's icon.
    media::Bitmap icon(side, side, 4);
    double centre = side / 2.0, radius = side * 0.46;
    for (int y = 0; y < side; ++y) {
        uint8_t* row = icon.row(y);
        for (int x = 0; x < side; ++x) {
            double px = x + 0.5 - centre, py = y + 0.5 - centre;
            double distance = std::sqrt(px * px + py * py);
            double coverage = std::clamp(radius - distance + 0.5, 0.0, 1.0);
            // The play mark: a triangle pointing right, a little right of the centre.
            double u = px / radius, v = py / radius;
            bool mark = u > -0.3 && u < 0.5 && std::abs(v) < (0.5 - u) * 0.75;
            uint8_t* p = row + x * 4;
            p[0] = mark ? 250 : static_cast<uint8_t>(120 + 40 * (1 - distance / radius));
            p[1] = mark ? 240 : 70;
            p[2] = mark ? 255 : 190;
            p[3] = static_cast<uint8_t>(std::lround(coverage * 255));
        }
    }
    return icon;
}

bool setWindowIcon(SDL_Window* window, const media::Bitmap& icon) {
    if (!window || !icon.hasAlpha() || icon.width <= 0 || icon.height <= 0) return false;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon.pixels.data()), icon.width, icon.height,
                                           32, icon.bytesPerRow(), SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        logFormat("Cannot set the window's icon: %s", SDL_GetError());
        return false;
    }
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
    return true;
}

} // namespace lk
