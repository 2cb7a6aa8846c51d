#pragma once
// A hidden SDL window with a current OpenGL compatibility context, prepared
// with the blend and rectangle-texture state the game view sets. Used by the
// command-line runner and by tests that draw.
#include <SDL2/SDL.h>

#include <string>
#include <vector>

namespace lk {

class HiddenGLWindow {
public:
    HiddenGLWindow(int width, int height);
    ~HiddenGLWindow();
    HiddenGLWindow(const HiddenGLWindow&) = delete;
    HiddenGLWindow& operator=(const HiddenGLWindow&) = delete;

    // False when no window or context could be made; error() says why.
    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }
    SDL_Window* window() const { return window_; }

    // Pixels of the back buffer as RGBA, top row first.
    std::vector<unsigned char> readPixels() const;
    // RGBA of one pixel, with y counted from the bottom row as OpenGL does.
    unsigned int pixelAt(int x, int y) const;
    bool savePNG(const std::string& path) const;

private:
    int width_;
    int height_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::string error_;
};

// The pixel format of every window the game draws in: RGBA, double-buffered, GL
// compatibility profile. Set before the window is made.
void SetGameViewGLAttributes();

// The one-time state every game view context gets.
void PrepareGameViewGLState();

} // namespace lk
