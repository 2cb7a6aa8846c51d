/*
 * Copies the GL back buffer into RGBA byte vectors and writes such vectors as PNG files. OpenGL
 * delivers rows from the bottom up, so both readers reverse them to suit image files. FrameCapture
 * keeps the latest copy under a mutex, so one thread can capture while another asks for the frame
 * or saves it.
 */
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

std::vector<unsigned char> readBackBufferScaled(int x, int y, int fromWidth, int fromHeight, int width,
                                                int height) {
    if (width <= 0 || height <= 0 || fromWidth <= 0 || fromHeight <= 0) return {};
    // The direct copy starts at the origin, so a rectangle of equal size but with another corner
    // must take the general path.
    if (width == fromWidth && height == fromHeight && x == 0 && y == 0) return readBackBuffer(width, height);
    std::vector<unsigned char> bottomUp(static_cast<std::size_t>(fromWidth) * fromHeight * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, fromWidth, fromHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<unsigned char> topDown(static_cast<std::size_t>(width) * height * 4);
    for (int row = 0; row < height; ++row) {
        // Pixel centres map to the nearest source pixel; source rows run bottom up.
        int fromRow = static_cast<int>((height - 1 - row + 0.5) * fromHeight / height);
        for (int column = 0; column < width; ++column) {
            // Going from 4 columns to 2, column 0 gives 0.5 * 4 / 2 = 1 and column 1 gives 3. The
            // result stays below fromWidth, so the index stays inside the buffer.
            int fromColumn = static_cast<int>((column + 0.5) * fromWidth / width);
            std::memcpy(&topDown[(static_cast<std::size_t>(row) * width + column) * 4],
                        &bottomUp[(static_cast<std::size_t>(fromRow) * fromWidth + fromColumn) * 4], 4);
        }
    }
    return topDown;
}

bool savePixelsPNG(const std::string& path, const std::vector<unsigned char>& pixels, int width, int height) {
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height * 4)
        return false;
    // The surface borrows the vector's memory, so pixels must outlive it, and freeing the surface
    // leaves them alone. ABGR8888 names a 32-bit value, which a little-endian machine stores as
    // the bytes R, G, B, A.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<unsigned char*>(pixels.data()), width, height, 32, width * 4, SDL_PIXELFORMAT_ABGR8888);
    if (surface == nullptr) return false;
    bool saved = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return saved;
}

} // namespace lk

namespace lk {

void FrameCapture::capture(int width, int height) { capture(0, 0, width, height, width, height); }

void FrameCapture::capture(int x, int y, int fromWidth, int fromHeight, int width, int height) {
    if (!enabled_) return;
    // The read happens before the lock is taken; the pixels and their size then change together. A
    // non-positive size stores an empty vector, after which hasFrame is false.
    std::vector<unsigned char> pixels = readBackBufferScaled(x, y, fromWidth, fromHeight, width, height);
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
