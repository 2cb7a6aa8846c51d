#pragma once
// What SDL does not tell about an X11 desktop: whether a window manager that
// honours full-screen requests runs, and the size a window really has on the
// server. Off X11 (Wayland, offscreen) these report nothing.
#include <SDL2/SDL.h>

namespace lk::x11 {

// A window manager announces itself (_NET_SUPPORTING_WM_CHECK) and lists
// _NET_WM_STATE_FULLSCREEN among what it supports.
bool fullScreenManaged(SDL_Window* window);

// The window's size as the X server has it; false off X11.
bool serverSize(SDL_Window* window, int* width, int* height);

// Whether a window-system event is a configure notice for window: SDL drops
// size changes it already assumed, so these are watched directly.
bool isConfigureOf(const SDL_Event& event, SDL_Window* window);

// Asks SDL to pass on the raw window-system events isConfigureOf reads.
void watchConfigureEvents();

} // namespace lk::x11
