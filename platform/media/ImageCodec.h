#pragma once
// Image files to bitmaps and bitmaps to PNG files, through SDL2_image.
#include <optional>
#include <string>

#include "platform/media/Bitmap.h"

namespace lk::media {

// The picture in the file, top row first, in straight (not premultiplied)
// colour: RGBA when the file has any transparency, RGB otherwise. Nothing when
// the file is missing, cannot be decoded, or its header names a side above
// maxSide (checked before decoding where the format's header says its size).
std::optional<Bitmap> decodeImageFile(const std::string& path, int maxSide);
std::optional<Bitmap> decodeImage(const void* bytes, std::size_t length, int maxSide);

// Width and height from the header of a PNG, JPEG, GIF or BMP file; nothing
// for other formats or a header too short to say.
std::optional<std::pair<int, int>> headerSize(const unsigned char* bytes, std::size_t length);

// Writes the bitmap as PNG to a temporary file beside path, then renames it
// over path, so a failed write leaves no partial file. True when written.
bool savePNG(const Bitmap& bitmap, const std::string& path);

} // namespace lk::media
