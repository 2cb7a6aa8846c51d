#pragma once
// Reading the current GL context's back buffer and writing pixels as PNG.
#include <mutex>
#include <string>
#include <vector>

namespace lk {

// RGBA pixels of the current context's back buffer, top row first.
std::vector<unsigned char> readBackBuffer(int width, int height);
// A rectangle of the back buffer (x, y its lower-left pixel) brought to width x height
// by taking the nearest pixel, top row first.
std::vector<unsigned char> readBackBufferScaled(int x, int y, int fromWidth, int fromHeight, int width,
                                                int height);
// Writes RGBA pixels (top row first) as a PNG file.
bool savePixelsPNG(const std::string& path, const std::vector<unsigned char>& pixels, int width, int height);

} // namespace lk

namespace lk {

// The last frame shown, copied from the back buffer just before each swap, on
// whichever thread swaps. Does nothing until enabled.
class FrameCapture {
public:
    void enable() { enabled_ = true; }
    bool enabled() const { return enabled_; }
    // Reads the current context's back buffer of the given size.
    void capture(int width, int height);
    // Reads a rectangle of it brought to width x height (see readBackBufferScaled).
    void capture(int x, int y, int fromWidth, int fromHeight, int width, int height);
    bool hasFrame() const;
    bool save(const std::string& path) const;

private:
    bool enabled_ = false;
    mutable std::mutex mutex_;
    std::vector<unsigned char> pixels_;
    int width_ = 0;
    int height_ = 0;
};

} // namespace lk
