#pragma once
// Shared by the image and text tests: one hidden GL window for the program,
// PNG files written with SDL2_image directly, and texture read-back.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/scenegraph/SGObject.h"
#include "platform/window/HiddenGLWindow.h"

namespace lk::test {

// 128 x 481: odd height for the capture test.
HiddenGLWindow& imageWindow();

using PixelAt = std::function<uint32_t(int x, int y)>; // 0xRRGGBBAA, y = 0 is the top row
// Writes a w x h PNG, with an alpha channel or without.
void writePNG(const std::string& path, int w, int h, bool alpha, const PixelAt& pixel);

struct TextureContents {
    int width = 0;
    int height = 0;
    int internalFormat = 0;
    std::vector<uint8_t> rgba; // row 0 first, as stored
    uint32_t at(int x, int y) const;
};
TextureContents readTexture(uint32_t name);
// The image's own texels, also where it shares a texture with others.
TextureContents readImage(const SGImage* image);

} // namespace lk::test
