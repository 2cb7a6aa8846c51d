#include "tests/support/PngBytes.h"

#include <zlib.h>

namespace lk::test::png {

namespace {

std::string be32(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

} // namespace

std::string chunkHeader(const std::string& type, uint32_t length) { return be32(length) + type; }

std::string chunk(const std::string& type, const std::string& data, bool goodCRC) {
    std::string body = type + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    if (!goodCRC) crc ^= 0x5A5A5A5Au;
    return be32(static_cast<uint32_t>(data.size())) + body + be32(static_cast<uint32_t>(crc));
}

std::string ihdr(uint32_t width, uint32_t height, int bitDepth, int colourType, int interlace) {
    std::string data = be32(width) + be32(height);
    data += static_cast<char>(bitDepth);
    data += static_cast<char>(colourType);
    data += '\0'; // deflate
    data += '\0'; // adaptive filtering
    data += static_cast<char>(interlace);
    return chunk("IHDR", data);
}

std::string idat(const std::string& rows) {
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
             static_cast<uLong>(rows.size()));
    packed.resize(size);
    return chunk("IDAT", packed);
}

std::string iend() { return chunk("IEND", ""); }

std::string grey8(int width, int height, int (*value)(int x, int y), const std::string& extra) {
    std::string rows;
    for (int y = 0; y < height; ++y) {
        rows += '\0';
        for (int x = 0; x < width; ++x) rows += static_cast<char>(value(x, y));
    }
    return signature + ihdr(width, height, 8, 0) + extra + idat(rows) + iend();
}

} // namespace lk::test::png
