#include "platform/media/PngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/threading/Log.h"

namespace lk::media {

namespace {

struct Source {
    const unsigned char* bytes;
    std::size_t length;
    const std::string& name;
    std::size_t offset = 0;
    bool warned = false;
};

void readBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (count > source->length - source->offset) png_error(png, "the file ends early");
    std::memcpy(out, source->bytes + source->offset, count);
    source->offset += count;
}

void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// A damaged ancillary chunk warns once per chunk; one line per picture is enough.
void warnOnce(png_structp png, png_const_charp message) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->warned) return;
    source->warned = true;
    if (source->name.empty()) {
        lk::logFormat("PNG picture: %s", message);
    } else {
        lk::logFormat("PNG picture %s: %s", source->name.c_str(), message);
    }
}

// The chunks lead from the signature to IEND inside the bytes, so that a file
// cut short is refused before a picture of the size its header names is made.
bool chunksReachTheEnd(const unsigned char* bytes, std::size_t length) {
    std::size_t at = 8;
    while (length - at >= 12) {
        const unsigned char* p = bytes + at;
        uint32_t size = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
        if (size > 0x7FFFFFFFu || size > length - at - 12) return false;
        if (std::memcmp(p + 4, "IEND", 4) == 0) return true;
        at += 12 + size;
    }
    return false;
}

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct Shape {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 0;
};

// Reads the header and sets the transforms to 8-bit RGB or RGBA. Holds nothing
// with a destructor across the jump point.
bool readShape(Reader& reader, int maxSide, Shape& shape) {
    if (setjmp(png_jmpbuf(reader.png))) return false;
    png_set_user_limits(reader.png, static_cast<png_uint_32>(maxSide), static_cast<png_uint_32>(maxSide));
    png_read_info(reader.png, reader.info);
    png_set_expand(reader.png);
    png_set_strip_16(reader.png);
    png_set_gray_to_rgb(reader.png);
    png_set_interlace_handling(reader.png);
    png_read_update_info(reader.png, reader.info);
    shape.width = png_get_image_width(reader.png, reader.info);
    shape.height = png_get_image_height(reader.png, reader.info);
    shape.channels = png_get_channels(reader.png, reader.info);
    return true;
}

bool readRows(Reader& reader, png_bytepp rows) {
    if (setjmp(png_jmpbuf(reader.png))) return false;
    png_read_image(reader.png, rows);
    return true;
}

} // namespace

std::optional<Bitmap> decodePNG(const unsigned char* bytes, std::size_t length, int maxSide,
                                const std::string& name) {
    if (length < 8 || png_sig_cmp(bytes, 0, 8) != 0 || maxSide <= 0) return std::nullopt;
    if (!chunksReachTheEnd(bytes, length)) return std::nullopt;
    Source source{bytes, length, name};
    Reader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, warnOnce);
    if (!reader.png) return std::nullopt;
    reader.info = png_create_info_struct(reader.png);
    if (!reader.info) return std::nullopt;
    png_set_read_fn(reader.png, &source, readBytes);
    Shape shape;
    if (!readShape(reader, maxSide, shape)) return std::nullopt;
    if (shape.width == 0 || shape.height == 0 || (shape.channels != 3 && shape.channels != 4))
        return std::nullopt;
    try {
        Bitmap bitmap(static_cast<int>(shape.width), static_cast<int>(shape.height), shape.channels);
        std::vector<png_bytep> rows(shape.height);
        for (png_uint_32 y = 0; y < shape.height; ++y) rows[y] = bitmap.row(static_cast<int>(y));
        if (!readRows(reader, rows.data())) return std::nullopt;
        return bitmap;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace lk::media
