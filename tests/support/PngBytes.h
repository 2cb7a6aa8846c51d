#pragma once
// PNG files put together chunk by chunk, so that tests can make damaged and
// unusual ones that no encoder writes.
#include <cstdint>
#include <string>
#include <vector>

namespace lk::test::png {

inline const std::string signature = "\x89PNG\r\n\x1a\n";

// Length, type, data and a correct CRC (or a wrong one).
std::string chunk(const std::string& type, const std::string& data, bool goodCRC = true);
// A chunk header whose length field says length, with no data after it.
std::string chunkHeader(const std::string& type, uint32_t length);
std::string ihdr(uint32_t width, uint32_t height, int bitDepth, int colourType, int interlace = 0);
// One IDAT holding the rows (each already led by its filter byte), compressed.
std::string idat(const std::string& rows);
std::string iend();

// A whole 8-bit grey picture: value(x, y) per pixel, filter 0 on every row,
// with the extra chunks between IHDR and IDAT.
std::string grey8(int width, int height, int (*value)(int x, int y), const std::string& extra = {});

} // namespace lk::test::png
