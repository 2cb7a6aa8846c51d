#pragma once
// Image files to bitmaps and bitmaps to PNG files, through SDL2_image.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/media/Bitmap.h"

namespace lk::media {

// The picture in the file, top row first, in straight (not premultiplied)
// colour: RGBA when the file has any transparency, RGB otherwise. PNG, JPEG
// and BMP files are read; GIF is not, as SDL2_image's GIF decoder frees memory
// it does not own on some malformed files. Nothing when the file is missing, of another
// format, cannot be decoded, ends early (a PNG cut short, a JPEG whose scan
// data stops before its end marker), or its header names a side above maxSide
// (checked before decoding).
enum class Layout {
    // Rows top first, colour as stored.
    straight,
    // As OpenGL takes it: rows bottom first, colour premultiplied by alpha.
    texture,
};
// Files larger than this are not read (one log line): far above any picture a
// texture can hold, and reading it whole would cost its size in memory.
constexpr std::uintmax_t maxImageFileBytes = std::uintmax_t{256} << 20;
std::optional<Bitmap> decodeImageFile(const std::string& path, int maxSide, Layout layout = Layout::straight);
std::optional<Bitmap> decodeImage(const void* bytes, std::size_t length, int maxSide,
                                  Layout layout = Layout::straight);

// Width and height from the header of a PNG, JPEG or BMP file; nothing
// for other formats or a header too short to say.
std::optional<std::pair<int, int>> headerSize(const unsigned char* bytes, std::size_t length);

// Writes the bitmap as PNG to a temporary file beside path, then renames it
// over path, so a failed write leaves no partial file. True when written.
bool savePNG(const Bitmap& bitmap, const std::string& path);

} // namespace lk::media
