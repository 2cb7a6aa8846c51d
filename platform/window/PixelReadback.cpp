#include "platform/window/PixelReadback.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstring>

namespace lk {

std::vector<unsigned char> readBackBuffer(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<unsigned char> bottomUp(row * height);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<unsigned char> topDown(bottomUp.size());
    for (int y = 0; y < height; ++y) {
        std::memcpy(&topDown[y * row], &bottomUp[(height - 1 - y) * row], row);
    }
    return topDown;
}

bool savePixelsPNG(const std::string& path, const std::vector<unsigned char>& pixels, int width, int height) {
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height * 4)
        return false;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<unsigned char*>(pixels.data()), width, height, 32, width * 4, SDL_PIXELFORMAT_ABGR8888);
    if (surface == nullptr) return false;
    bool saved = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return saved;
}

} // namespace lk

namespace lk {

void FrameCapture::capture(int width, int height) {
    if (!enabled_) return;
    std::vector<unsigned char> pixels = readBackBuffer(width, height);
    std::lock_guard<std::mutex> hold(mutex_);
    pixels_ = std::move(pixels);
    width_ = width;
    height_ = height;
}

bool FrameCapture::hasFrame() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return !pixels_.empty();
}

bool FrameCapture::save(const std::string& path) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return savePixelsPNG(path, pixels_, width_, height_);
}

} // namespace lk
