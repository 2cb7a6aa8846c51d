#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace {

// RGB of the PNG pixel at (x, y) counted from the bottom, as the scene places things.
unsigned rgbAt(SDL_Surface* surface, int x, int y) {
    Uint8 r, g, b;
    const auto* row = static_cast<const Uint8*>(surface->pixels) + (surface->h - 1 - y) * surface->pitch;
    Uint32 pixel = 0;
    std::memcpy(&pixel, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    return (unsigned(r) << 16) | (unsigned(g) << 8) | b;
}

} // namespace

TEST(ExampleScene, ScreenshotShowsEachNodeWhereTheScriptPutIt) {
    lk::test::TempDir dir;
    std::string png = dir.pathOf("scene.png");
    // The fixtures folder need not exist; the source tree is two levels above its path.
    std::filesystem::path source = std::filesystem::path(LK_TEST_FIXTURES).parent_path().parent_path();
    std::filesystem::path script = source / "examples/scenegraph/scene.lua";
    // A sanitizer build of the runner closes its window, which unloads the GL
    // driver and leaves the driver's own allocations looking leaked; leaks of
    // the runner are not what this test checks.
    std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") + LK_BIN_DIR +
                          "/larkspin-lua' --gl --screenshot '" + png + "' '" + script.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    SDL_Surface* surface = IMG_Load(png.c_str());
    ASSERT_NE(surface, nullptr) << IMG_GetError();
    ASSERT_EQ(surface->w, 480);
    ASSERT_EQ(surface->h, 320);
    EXPECT_EQ(rgbAt(surface, 10, 10), 0x000040u);   // cleared background
    EXPECT_EQ(rgbAt(surface, 100, 240), 0xff0000u); // red sprite
    EXPECT_EQ(rgbAt(surface, 65, 240), 0xff0000u);  // ... 80 wide
    EXPECT_EQ(rgbAt(surface, 145, 240), 0x000040u);
    EXPECT_EQ(rgbAt(surface, 380, 280), 0x00ff00u); // green sprite, turned by 45 degrees
    EXPECT_EQ(rgbAt(surface, 342, 278), 0x000040u); // its unrotated corner stays empty
    for (int copy = 0; copy < 5; ++copy) {
        EXPECT_EQ(rgbAt(surface, 60 + 40 * copy, 80), 0xffff00u) << copy; // replicated row
        EXPECT_EQ(rgbAt(surface, 80 + 40 * copy, 80), 0x000040u) << copy;
    }
    int particlePixels = 0;
    for (int y = 55; y < 140; ++y) {
        for (int x = 340; x < 400; ++x) particlePixels += rgbAt(surface, x, y) != 0x000040u;
    }
    EXPECT_GT(particlePixels, 20) << "the fountain above its emitter";
    SDL_FreeSurface(surface);
}
