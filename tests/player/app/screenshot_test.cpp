#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/ImageTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace {

using namespace lk::test;

// RGB of the screenshot pixel at (x, y) counted from the bottom, as the scene places things.
uint32_t rgbAt(SDL_Surface* surface, int x, int y) {
    const auto* p =
        static_cast<const uint8_t*>(surface->pixels) + (surface->h - 1 - y) * surface->pitch + x * 4;
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

TEST(PictureAndScore, BothShowInTheScreenshot) {
    TempDir dir;
    // 40 x 30: left half red, right half blue, a green top row.
    std::string picture = dir.pathOf("picture.png");
    writePNG(picture, 40, 30, true, [](int x, int y) {
        return y == 0 ? 0x00FF00FFu : x < 20 ? 0xFF0000FFu : 0x0000FFFFu;
    });
    std::string shot = dir.pathOf("shot.png");
    std::filesystem::path source = std::filesystem::path(LK_TEST_FIXTURES).parent_path().parent_path();
    std::string script = (source / "examples/images/picture_and_score.lua").string();
    ToolRun run =
        runTool("larkspin-lua", "--gl --screenshot '" + shot + "' '" + script + "' '" + picture + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    int textWidth = 0, textHeight = 0;
    std::istringstream(run.output.substr(run.output.find("text\t") + 5)) >> textWidth >> textHeight;
    ASSERT_GT(textWidth, 60) << run.output;

    SDL_Surface* loaded = IMG_Load(shot.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    // The picture: 80 x 60 centred at (120, 160), upright.
    EXPECT_EQ(rgbAt(surface, 90, 150), 0xFF0000u);
    EXPECT_EQ(rgbAt(surface, 150, 150), 0x0000FFu);
    EXPECT_EQ(rgbAt(surface, 120, 189), 0x00FF00u) << "the file's top row at the top";
    EXPECT_EQ(rgbAt(surface, 120, 193), 0x000000u);
    EXPECT_EQ(rgbAt(surface, 78, 160), 0x000000u);
    // The text: white ink within its frame centred at (340, 160), nothing around it.
    int inside = 0, outside = 0;
    for (int y = 100; y < 220; ++y) {
        for (int x = 240; x < 460; ++x) {
            bool ink = (rgbAt(surface, x, y) & 0xFF) > 128;
            bool within = std::abs(x - 340) <= textWidth / 2 && std::abs(y - 160) <= textHeight / 2;
            (within ? inside : outside) += ink;
        }
    }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
    SDL_FreeSurface(surface);
}

} // namespace
