#include "tests/support/ImageTestSupport.h"

#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include "engine/scenegraph/SGGLState.h"

// libdbus, opened under SDL's video subsystem, keeps one buffer it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace lk::test {

// Lives to the end of the process: closing it unloads the GL driver.
HiddenGLWindow& imageWindow() {
    static HiddenGLWindow* window = new HiddenGLWindow(128, 481);
    EXPECT_TRUE(window->ok()) << window->error();
    return *window;
}

void writePNG(const std::string& path, int w, int h, bool alpha, const PixelAt& pixel) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
        0, w, h, alpha ? 32 : 24, alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(surface, nullptr);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < w; ++x) {
            uint32_t p = pixel(x, y);
            uint8_t* out = row + x * (alpha ? 4 : 3);
            out[0] = p >> 24;
            out[1] = (p >> 16) & 0xFF;
            out[2] = (p >> 8) & 0xFF;
            if (alpha) out[3] = p & 0xFF;
        }
    }
    ASSERT_EQ(IMG_SavePNG(surface, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(surface);
}

uint32_t TextureContents::at(int x, int y) const {
    const uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

TextureContents readTexture(uint32_t name) {
    TextureContents contents;
    // GL calls from outside the drawing nodes keep the contract, as the player's own do.
    SGGLStateInvalidate();
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_WIDTH, &contents.width);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_HEIGHT, &contents.height);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_INTERNAL_FORMAT,
                             &contents.internalFormat);
    contents.rgba.resize(static_cast<std::size_t>(contents.width) * contents.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (!contents.rgba.empty()) {
        glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, GL_UNSIGNED_BYTE, contents.rgba.data());
    }
    SGGLStateInvalidate();
    return contents;
}

TextureContents readImage(const SGImage* image) {
    TextureContents texture = readTexture(image->textureName);
    TextureContents contents;
    contents.width = image->width;
    contents.height = image->height;
    contents.internalFormat = texture.internalFormat;
    for (int y = image->originY; y < image->originY + image->height && y < texture.height; ++y) {
        const uint8_t* row =
            texture.rgba.data() + (static_cast<std::size_t>(y) * texture.width + image->originX) * 4;
        contents.rgba.insert(contents.rgba.end(), row, row + static_cast<std::size_t>(image->width) * 4);
    }
    return contents;
}

} // namespace lk::test
