// PNG pictures of every colour type with a transparent colour, made chunk by
// chunk, read back through the picture reader pixel by pixel.
#include <gtest/gtest.h>
#include <png.h>

#include <string>

#include "platform/media/ImageCodec.h"
#include "tests/support/PngBytes.h"

namespace {

using namespace lk::test;

std::string twoBytes(int value) { return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)}; }

struct Expected {
    int x, y;
    uint8_t r, g, b, a;
};

struct Case {
    const char* name;
    int bitDepth;
    int colourType;
    std::string rows;  // each led by filter byte 0
    std::string extra; // chunks between IHDR and IDAT
    int bytesPerPixel;
    std::vector<Expected> pixels;
};

// 4 x 2 pictures: the transparent colour sits at (1, 0) and (2, 1).
std::vector<Case> cases() {
    using png::chunk;
    std::string grey8 = std::string("\0\x10\x07\x80\xff\0\x20\x30\x07\x00", 10);
    std::string grey16;
    for (int row : {0, 1}) {
        grey16 += '\0';
        int values[2][4] = {{0x1000, 0x1234, 0x8000, 0xffff}, {0x2000, 0x3000, 0x1234, 0x1235}};
        for (int v : values[row]) grey16 += twoBytes(v);
    }
    // Two bits a pixel: 0, 1, 2, 3 and 3, 2, 1, 0.
    std::string grey2 = std::string("\0\x1b\0\xe4", 4);
    std::string rgb8;
    for (int row : {0, 1}) {
        rgb8 += '\0';
        for (int x = 0; x < 4; ++x) {
            bool key = (row == 0 && x == 1) || (row == 1 && x == 2);
            rgb8 +=
                key ? std::string("\x0a\x14\x1e") : std::string({static_cast<char>(x * 60), '\x40', '\x50'});
        }
    }
    return {
        {"grey 8-bit",
         8,
         0,
         grey8,
         chunk("tRNS", twoBytes(7)),
         4,
         {{0, 0, 0x10, 0x10, 0x10, 255}, {1, 0, 7, 7, 7, 0}, {2, 1, 7, 7, 7, 0}, {3, 0, 255, 255, 255, 255}}},
        {"grey 16-bit",
         16,
         0,
         grey16,
         chunk("tRNS", twoBytes(0x1234)),
         4,
         {{0, 0, 0x10, 0x10, 0x10, 255},
          {1, 0, 0x12, 0x12, 0x12, 0},
          {2, 1, 0x12, 0x12, 0x12, 0},
          {3, 1, 0x12, 0x12, 0x12, 255}}},
        {"grey 2-bit",
         2,
         0,
         grey2,
         chunk("tRNS", twoBytes(1)),
         4,
         {{0, 0, 0, 0, 0, 255},
          {1, 0, 0x55, 0x55, 0x55, 0},
          {2, 1, 0x55, 0x55, 0x55, 0},
          {3, 0, 255, 255, 255, 255}}},
        {"RGB 8-bit",
         8,
         2,
         rgb8,
         chunk("tRNS", twoBytes(10) + twoBytes(20) + twoBytes(30)),
         4,
         {{0, 0, 0, 0x40, 0x50, 255},
          {1, 0, 10, 20, 30, 0},
          {2, 1, 10, 20, 30, 0},
          {3, 1, 180, 0x40, 0x50, 255}}},
        {"grey 8-bit opaque", 8, 0, grey8, "", 3, {{1, 0, 7, 7, 7, 255}, {3, 0, 255, 255, 255, 255}}},
    };
}

TEST(PNGTransparency, TheTransparentColourGetsAlphaZeroAndTheRestIsOpaque) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::string file = png::signature + png::ihdr(4, 2, c.bitDepth, c.colourType) + c.extra +
                           png::idat(c.rows) + png::iend();
        auto bitmap = lk::media::decodeImage(file.data(), file.size(), 64);
        ASSERT_TRUE(bitmap);
        ASSERT_EQ(bitmap->width, 4);
        ASSERT_EQ(bitmap->height, 2);
        ASSERT_EQ(bitmap->bytesPerPixel, c.bytesPerPixel);
        for (const Expected& e : c.pixels) {
            SCOPED_TRACE(std::to_string(e.x) + "," + std::to_string(e.y));
            const uint8_t* p = bitmap->row(e.y) + e.x * bitmap->bytesPerPixel;
            EXPECT_EQ(p[0], e.r);
            EXPECT_EQ(p[1], e.g);
            EXPECT_EQ(p[2], e.b);
            if (bitmap->hasAlpha()) {
                EXPECT_EQ(p[3], e.a);
            }
        }
        // As a texture: bottom row first, the transparent pixels premultiplied to nothing.
        auto texture = lk::media::decodeImage(file.data(), file.size(), 64, lk::media::Layout::texture);
        ASSERT_TRUE(texture);
        if (!texture->hasAlpha()) continue;
        const uint8_t* keyed = texture->row(1) + 1 * 4;
        EXPECT_EQ(keyed[0] | keyed[1] | keyed[2] | keyed[3], 0);
    }
}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// libpng's own writer, for the one layout worth no hand-made rows: Adam7 interlacing.
std::string interlacedRGBA(int width, int height) {
    std::string file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &file, appendBytes, nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(width * 4));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            png_byte* p = rows[y].data() + x * 4;
            p[0] = static_cast<png_byte>(x * 10);
            p[1] = static_cast<png_byte>(y * 20);
            p[2] = static_cast<png_byte>(x ^ y);
            p[3] = static_cast<png_byte>(100 + x);
        }
        pointers.push_back(rows[y].data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

TEST(PNGLayout, InterlacedPicturesComeOutRowByRow) {
    std::string file = interlacedRGBA(13, 9);
    auto bitmap = lk::media::decodeImage(file.data(), file.size(), 64);
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->bytesPerPixel, 4);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 13; ++x) {
            const uint8_t* p = bitmap->row(y) + x * 4;
            ASSERT_EQ(p[0], x * 10);
            ASSERT_EQ(p[1], y * 20);
            ASSERT_EQ(p[2], x ^ y);
            ASSERT_EQ(p[3], 100 + x) << x << "," << y;
        }
    }
}

} // namespace
