#pragma once
// Window icons: the picture in an icon file (a PNG, or an .icns container whose
// largest PNG image is taken), the player's own drawn icon, and setting one on a
// window (which X11 publishes as _NET_WM_ICON).
#include <SDL2/SDL.h>

#include <optional>
#include <string>

#include "platform/media/Bitmap.h"

namespace lk {

// Icons are small; larger pictures are refused before decoding.
inline constexpr int maxIconSide = 1024;

// The largest PNG image in the bytes of an .icns file; none when it holds none
// or its entries run past its end.
std::optional<media::Bitmap> iconFromIcns(const void* bytes, std::size_t length);
// The icon in a .icns or .png file (by its contents, whatever its suffix).
std::optional<media::Bitmap> loadIconFile(const std::string& path);
// The player's own icon, drawn at side x side pixels, RGBA.
media::Bitmap playerIcon(int side);
// False, with SDL's reason logged, when the window does not take it.
bool setWindowIcon(SDL_Window* window, const media::Bitmap& icon);

} // namespace lk
