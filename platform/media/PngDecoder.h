#pragma once
// PNG files decoded with libpng directly. The chunks must lead to IEND inside
// the bytes given before anything is decoded, reads stop at the end of the
// bytes (a damaged file fails instead of reading past it), and libpng's
// warnings reach the log at most once per picture.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/media/Bitmap.h"

namespace lk::media {

// Rows top first, straight colour: RGBA when the file has an alpha channel or
// a transparent colour (tRNS, for palette, grey and RGB pictures alike), RGB
// otherwise. 16-bit samples are cut to 8, grey is spread over RGB. Nothing
// when the data is damaged or cut short, or a side is above maxSide. The
// one warning line names the picture by name when one is given.
std::optional<Bitmap> decodePNG(const unsigned char* bytes, std::size_t length, int maxSide,
                                const std::string& name = {});

} // namespace lk::media
