#include "platform/media/ImageCodec.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "platform/media/PngDecoder.h"
#include "platform/threading/Log.h"

namespace lk::media {

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Each byte is widened to unsigned before the shift, as a byte of 0x80 or more shifted by 24 would
// not fit a signed int.
uint32_t be32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
int be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
int le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
// The cast keeps the sign: FF FF FF FF reads as -1. BMP heights need this.
int32_t le32(const unsigned char* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                                (uint32_t{p[3]} << 24));
}

// Sides above INT_MAX come back as INT_MAX, which no limit allows.
int side(uint32_t value) { return value > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(value); }

// Walks the segments after the two-byte start marker until a frame header gives the size. Every
// round moves i forward, and a segment that claims to run past the data ends the loop with no
// size.
std::optional<std::pair<int, int>> jpegSize(const unsigned char* bytes, std::size_t length) {
    std::size_t i = 2;
    while (i + 4 <= length) {
        if (bytes[i] != 0xFF) return std::nullopt;
        unsigned char marker = bytes[i + 1];
        // Extra FF bytes may pad the space before a marker, so only one byte is skipped.
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        // These markers stand alone, with no length field to read.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        int segment = be16(bytes + i + 2);
        // C0 to CF start a frame except for C4, C8 and CC, which are Huffman tables, a reserved
        // code and arithmetic coding settings.
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (i + 9 > length) return std::nullopt;
            // The frame header stores height before width; the pair is returned width first.
            return std::make_pair(be16(bytes + i + 7), be16(bytes + i + 5));
        }
        if (segment < 2) return std::nullopt;
        // The length counts its own two bytes but not the marker: FF E0 00 10 has length 16 and
        // moves i by 18.
        i += 2 + static_cast<std::size_t>(segment);
    }
    return std::nullopt;
}

// libjpeg pads a stream that ends inside its scan data with grey and only
// warns; a picture is complete when its markers lead to the end-of-image marker.
bool jpegComplete(const unsigned char* bytes, std::size_t length) {
    std::size_t i = 2;
    bool inScan = false;
    while (i + 1 < length) {
        if (bytes[i] != 0xFF) {
            if (!inScan) return false;
            ++i;
            continue;
        }
        unsigned char marker = bytes[i + 1];
        if (marker == 0xD9) return true;
        // Stuffed zero bytes, restart markers and fill bytes belong to the scan.
        if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (i + 4 > length) return false;
        std::size_t segment = static_cast<std::size_t>(be16(bytes + i + 2));
        if (segment < 2) return false;
        i += 2 + segment;
        inScan = marker == 0xDA;
    }
    return false;
}

bool paletteHasAlpha(const SDL_Palette* palette) {
    for (int i = 0; i < palette->ncolors; ++i) {
        if (palette->colors[i].a != 255) return true;
    }
    return false;
}

// Transparency can come from an alpha channel, a colour key or the palette's entries. An alpha
// channel counts even when all pixels are opaque.
bool surfaceHasAlpha(SDL_Surface* surface) {
    if (SDL_ISPIXELFORMAT_ALPHA(surface->format->format) || SDL_HasColorKey(surface)) return true;
    return surface->format->palette && paletteHasAlpha(surface->format->palette);
}

// Eight-bit palette pictures are expanded here: the palette's own alpha and
// the colour key both become transparency.
Bitmap expandPalette(SDL_Surface* surface, bool alpha) {
    Bitmap bitmap(surface->w, surface->h, alpha ? 4 : 3);
    const SDL_Palette* palette = surface->format->palette;
    uint32_t key = 0;
    bool keyed = SDL_GetColorKey(surface, &key) == 0;
    for (int y = 0; y < surface->h; ++y) {
        // Surface rows may be padded, so they are found by pitch, while the bitmap's rows are
        // packed.
        const auto* in =
            static_cast<const uint8_t*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch;
        uint8_t* out = bitmap.row(y);
        for (int x = 0; x < surface->w; ++x, out += bitmap.bytesPerPixel) {
            uint8_t index = in[x];
            // An index beyond the palette becomes opaque black instead of reading past the
            // colours.
            SDL_Color colour = index < palette->ncolors ? palette->colors[index] : SDL_Color{0, 0, 0, 255};
            out[0] = colour.r;
            out[1] = colour.g;
            out[2] = colour.b;
            if (alpha) out[3] = keyed && index == key ? 0 : colour.a;
        }
    }
    return bitmap;
}

// Written over restricted pointers so that the compiler can vectorise it.
void premultiplyRow(const uint8_t* __restrict in, uint8_t* __restrict out, std::size_t bytes) {
    // The byte count must be a multiple of four and the two rows must not overlap. A colour of 200
    // with alpha 128 becomes 100.
    for (std::size_t i = 0; i < bytes; i += 4) {
        unsigned a = in[i + 3];
        out[i] = premultiplied(in[i], a);
        out[i + 1] = premultiplied(in[i + 1], a);
        out[i + 2] = premultiplied(in[i + 2], a);
        out[i + 3] = static_cast<uint8_t>(a);
    }
}

// Copies rows from a surface already in the bitmap's format, in the layout asked for.
void copyRows(const SDL_Surface* surface, Bitmap& bitmap, Layout layout) {
    const std::size_t stride = static_cast<std::size_t>(bitmap.bytesPerRow());
    for (int y = 0; y < bitmap.height; ++y) {
        const auto* in =
            static_cast<const uint8_t*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch;
        // Row 0 of the surface lands in the last row for a texture, so the flip needs no second
        // pass.
        uint8_t* out = bitmap.row(layout == Layout::texture ? bitmap.height - 1 - y : y);
        if (layout == Layout::straight || !bitmap.hasAlpha()) {
            std::memcpy(out, in, stride);
            continue;
        }
        premultiplyRow(in, out, stride);
    }
}

std::optional<Bitmap> bitmapOf(SDL_Surface* decoded, Layout layout) {
    bool alpha = surfaceHasAlpha(decoded);
    if (decoded->format->format == SDL_PIXELFORMAT_INDEX8 && decoded->format->palette) {
        Bitmap bitmap = expandPalette(decoded, alpha);
        if (layout == Layout::texture) {
            premultiply(bitmap);
            flipRows(bitmap);
        }
        return bitmap;
    }
    // Both formats name the byte order in memory, red first, whatever the machine's endianness, as
    // Bitmap expects.
    uint32_t format = alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24;
    // Owns a surface only when a conversion was made; otherwise source points at the caller's.
    Surface converted;
    SDL_Surface* source = decoded;
    if (decoded->format->format != format) {
        converted.reset(SDL_ConvertSurfaceFormat(decoded, format, 0));
        if (!converted) return std::nullopt;
        source = converted.get();
    }
    Bitmap bitmap(source->w, source->h, alpha ? 4 : 3);
    copyRows(source, bitmap, layout);
    return bitmap;
}

} // namespace

std::optional<std::pair<int, int>> headerSize(const unsigned char* bytes, std::size_t length) {
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The width is at byte 16 and the height at byte 20, so 24 bytes are enough.
    if (length >= 24 && std::memcmp(bytes, png, 8) == 0 && std::memcmp(bytes + 12, "IHDR", 4) == 0) {
        return std::make_pair(side(be32(bytes + 16)), side(be32(bytes + 20)));
    }
    if (length >= 26 && bytes[0] == 'B' && bytes[1] == 'M') {
        // A 12-byte info header is the old BMP kind, with 16-bit sides.
        if (le32(bytes + 14) == 12) return std::make_pair(le16(bytes + 18), le16(bytes + 20));
        int64_t width = le32(bytes + 18), height = le32(bytes + 22);
        // A negative height marks rows stored top first, so the magnitude is used. Taken in 64
        // bits, -2147483648 becomes 2147483648 and is then clamped.
        return std::make_pair(side(static_cast<uint32_t>(std::min<int64_t>(std::llabs(width), 0x7FFFFFFF))),
                              side(static_cast<uint32_t>(std::min<int64_t>(std::llabs(height), 0x7FFFFFFF))));
    }
    if (length >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8) return jpegSize(bytes, length);
    return std::nullopt;
}

namespace {

std::optional<Bitmap> decodeNamed(const void* bytes, std::size_t length, int maxSide, Layout layout,
                                  const std::string& name) {
    if (length == 0 || length > 0x7FFFFFFF) return std::nullopt;
    // Only formats whose size is known before decoding are read: a decoder
    // allocates what the header claims.
    auto header = headerSize(static_cast<const unsigned char*>(bytes), length);
    if (!header || header->first <= 0 || header->second <= 0 || header->first > maxSide ||
        header->second > maxSide) {
        return std::nullopt;
    }
    // The decoder of the format the header names, never one guessed from other bytes.
    const auto* start = static_cast<const unsigned char*>(bytes);
    if (start[0] == 0x89) {
        std::optional<Bitmap> bitmap = decodePNG(start, length, maxSide, name);
        if (bitmap && layout == Layout::texture) {
            premultiply(*bitmap);
            flipRows(*bitmap);
        }
        return bitmap;
    }
    if (start[0] == 0xFF && !jpegComplete(start, length)) return std::nullopt;
    SDL_RWops* source = SDL_RWFromConstMem(bytes, static_cast<int>(length));
    if (!source) return std::nullopt;
    const char* format = start[0] == 'B' ? "BMP" : "JPG";
    Surface decoded(IMG_LoadTyped_RW(source, 1, format));
    if (!decoded || decoded->w <= 0 || decoded->h <= 0) return std::nullopt;
    if (decoded->w > maxSide || decoded->h > maxSide) return std::nullopt;
    try {
        return bitmapOf(decoded.get(), layout);
    } catch (const std::bad_alloc&) {
        // A picture as large as a texture may be more than memory holds.
        return std::nullopt;
    }
}

} // namespace

std::optional<Bitmap> decodeImage(const void* bytes, std::size_t length, int maxSide, Layout layout) {
    return decodeNamed(bytes, length, maxSide, layout, {});
}

std::optional<Bitmap> decodeImageFile(const std::string& path, int maxSide, Layout layout) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) > maxImageFileBytes && !error) {
        logFormat("%s is over %ju MiB; the player leaves it unread", path.c_str(),
                  static_cast<uintmax_t>(maxImageFileBytes >> 20));
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    return decodeNamed(bytes.data(), bytes.size(), maxSide, layout, path);
}

// Writes a temporary file beside the target and renames it over path only when complete, so a
// failed save leaves an existing picture untouched. Being in the same directory keeps the rename
// within one file system.
bool savePNG(const Bitmap& bitmap, const std::string& path) {
    if (bitmap.width <= 0 || bitmap.height <= 0 || path.empty()) return false;
    uint32_t format = bitmap.hasAlpha() ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24;
    // The surface borrows the bitmap's pixels without copying; saving only reads them, which
    // permits the const_cast.
    Surface surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(bitmap.pixels.data()),
                                                       bitmap.width, bitmap.height, bitmap.bitsPerPixel(),
                                                       bitmap.bytesPerRow(), format));
    if (!surface) return false;
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        close(fd);
        std::remove(temporary.c_str());
        return false;
    }
    // SDL_TRUE hands stream to out, so closing out closes both; stream is closed directly only
    // when out could not be made.
    SDL_RWops* out = SDL_RWFromFP(stream, SDL_TRUE);
    bool written = out && IMG_SavePNG_RW(surface.get(), out, 0) == 0;
    if (out) {
        // The close comes first in the expression so that it runs even after a failed write. It
        // also flushes, so a full disk may show only here.
        written = SDL_RWclose(out) == 0 && written;
    } else {
        std::fclose(stream);
    }
    // mkstemp makes the file private; a saved picture gets the usual rights.
    if (written) {
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // 0644.
        mode_t mask = umask(0);
        umask(mask);
        written = chmod(temporary.c_str(), 0666 & ~mask) == 0;
    }
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
}

} // namespace lk::media
