#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/core/LKHostServices.h"
#include "engine/scenegraph/SGObject.h"
#include "platform/media/Fonts.h"
#include "platform/media/TextLayout.h"
#include "player/classes/LKFonts.h"
#include "player/classes/StringTexture.h"
#include "tests/support/Capture.h"
#include "tests/support/ImageTestSupport.h"

namespace {

using lk::LKParagraphAlignment;
using lk::LKSize;
using lk::StringTexture;
using lk::media::Bitmap;
using lk::media::TextAlign;
using lk::media::TextLayout;
using namespace lk::test;

// Bounds of the pixels with any alpha, in the bitmap's own row order; empty when there is no ink.
struct Ink {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    bool empty() const { return maxX < 0; }
};

Ink inkOf(const Bitmap& bitmap, int fromRow = 0, int toRow = -1) {
    Ink ink;
    if (toRow < 0) toRow = bitmap.height;
    for (int y = fromRow; y < toRow; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            if (bitmap.row(y)[x * 4 + 3] == 0) continue;
            ink.minX = std::min(ink.minX, x), ink.maxX = std::max(ink.maxX, x);
            ink.minY = std::min(ink.minY, y), ink.maxY = std::max(ink.maxY, y);
        }
    }
    return ink;
}

Bitmap picture(StringTexture& texture) {
    std::optional<Bitmap> drawn = texture.drawPicture();
    EXPECT_TRUE(drawn);
    return drawn ? *drawn : Bitmap();
}

TEST(FontLookup, PostScriptNamesFindTheirFamilies) {
    struct Case {
        const char* name;
        const char* family;
    };
    for (Case c : {Case{"ArialMT", "Liberation Sans"}, Case{"TimesNewRomanPSMT", "Liberation Serif"},
                   Case{"CourierNewPSMT", "Liberation Mono"}, Case{"Arial-BoldMT", "Liberation Sans"},
                   Case{"LiberationSerif", "Liberation Serif"}}) {
        std::optional<lk::media::FontFace> face = lk::media::findFont(c.name);
        ASSERT_TRUE(face) << c.name;
        EXPECT_EQ(face->family, c.family) << c.name;
    }
    EXPECT_NE(lk::media::findFont("Arial-BoldMT")->file, lk::media::findFont("ArialMT")->file);
    EXPECT_TRUE(lk::media::findFont("NoSuchFontAnywhere")) << "some font always answers";
}

TEST(FontLookup, FamilyPartOfPostScriptNames) {
    EXPECT_EQ(lk::media::familyPartOf("ArialMT"), "Arial");
    EXPECT_EQ(lk::media::familyPartOf("TimesNewRomanPSMT"), "Times New Roman");
    EXPECT_EQ(lk::media::familyPartOf("CourierNewPSMT"), "Courier New");
    EXPECT_EQ(lk::media::familyPartOf("TrebuchetMS"), "Trebuchet MS");
    EXPECT_EQ(lk::media::familyPartOf("Arial-BoldItalicMT"), "Arial");
    EXPECT_EQ(lk::media::familyPartOf("LucidaGrande"), "Lucida Grande");
}

TEST(FontLookup, TheDisplayNameTable) {
    EXPECT_STREQ(lk::LKFontNameForDisplayName("Arial"), "ArialMT");
    EXPECT_STREQ(lk::LKFontNameForDisplayName("Times New Roman"), "TimesNewRomanPSMT");
    EXPECT_STREQ(lk::LKFontNameForDisplayName("Trebuchet MS"), "TrebuchetMS");
    EXPECT_EQ(lk::LKFontNameForDisplayName("Comic Sans MS"), nullptr);
    EXPECT_EQ(lk::LKFontNameForDisplayName("LucidaGrande"), nullptr);
}

TEST(TextFrame, IsTheLaidOutSizePlusMargins) {
    TextLayout layout("Score: 10", "ArialMT", 12, TextAlign::centre);
    ASSERT_GT(layout.width(), 30);
    ASSERT_GT(layout.height(), 10);
    StringTexture texture("Score: 10", "ArialMT", 12, LKParagraphAlignment::centre);
    EXPECT_EQ(texture.frameSize(), (LKSize{layout.width() + 8.0, layout.height() + 4.0}));
    texture.setMargins({0, 0});
    EXPECT_EQ(texture.frameSize(), (LKSize{double(layout.width()), double(layout.height())}));
    // Two lines: as wide as the wider, as high as both.
    TextLayout two("Score: 10\nx", "ArialMT", 12, TextAlign::centre);
    EXPECT_EQ(two.width(), layout.width());
    EXPECT_GT(two.height(), layout.height() * 3 / 2);
}

// Line heights summed in an int wrapped past 2^31 (120,000 lines of 23,000
// pixels); the layout stops once it is past any texture's size instead.
TEST(TextFrame, AHeightPastEveryTextureStopsTheLayoutWithoutWrapping) {
    struct Case {
        std::string text;
        float size;
    };
    const Case cases[] = {
        {std::string(120000, '\n'), 20000},
        {std::string(400000, '\n'), 12000},
        {std::string(90000, '\n') + "x", 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.text.size()) + " bytes at " + std::to_string(c.size));
        TextLayout layout(c.text, "ArialMT", c.size, TextAlign::left);
        EXPECT_GT(layout.height(), 65536);
        EXPECT_GE(layout.width(), 0);
    }
}

TEST(TextFrame, AStaticFrameKeepsItsSizeAndTheTextAtTheLowerLeftMargins) {
    StringTexture dynamic("Hi", "ArialMT", 12, LKParagraphAlignment::left);
    Bitmap small = picture(dynamic);
    StringTexture fixed("Hi", "ArialMT", 12, LKParagraphAlignment::left);
    fixed.useStaticFrame({100, 40});
    EXPECT_TRUE(fixed.staticFrame());
    Bitmap large = picture(fixed);
    ASSERT_EQ(large.width, 100);
    ASSERT_EQ(large.height, 40);
    // Rows run bottom first: the small picture is the large one's lower-left corner.
    ASSERT_FALSE(inkOf(small).empty());
    for (int y = 0; y < small.height; ++y) {
        ASSERT_TRUE(std::equal(small.row(y), small.row(y) + small.bytesPerRow(), large.row(y)))
            << "row " << y;
    }
    EXPECT_EQ(inkOf(large, small.height).maxX, -1) << "no ink above the text's own frame";
    fixed.useDynamicFrame();
    EXPECT_EQ(fixed.frameSize(), dynamic.frameSize());
}

TEST(TextFrame, BoxAndBorderColours) {
    StringTexture texture("", "ArialMT", 12, LKParagraphAlignment::centre);
    texture.useStaticFrame({6, 5});
    texture.setColors(nullptr, lk::Color::withRGBA(0, 0, 1, 1), lk::Color::withRGBA(1, 0, 0, 0.5));
    Bitmap bitmap = picture(texture);
    auto at = [&](int x, int y) {
        const uint8_t* p = bitmap.row(y) + x * 4;
        return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    };
    // Half red (alpha 128) over blue, premultiplied: (128, 0, 127, 255).
    for (auto [x, y] : {std::pair{0, 0}, {5, 4}, {3, 0}, {0, 2}, {5, 2}})
        EXPECT_EQ(at(x, y), 0x80007FFFu) << x << "," << y;
    EXPECT_EQ(at(2, 2), 0x0000FFFFu);
}

TEST(TextAlignment, MovesTheShorterLine) {
    imageWindow();
    // The bottom line "x" is short; it moves within the width of the top line.
    int positions[4];
    int k = 0;
    for (int alignment : {0, 1, 2, 7}) {
        SGImage* image = LKImageFromString("Wide wide line\nx", "Arial", 14, alignment);
        ASSERT_NE(image->textureName, 0u);
        EXPECT_EQ(image->premultiplied, 0);
        EXPECT_EQ(image->floatWidth, 1.0f);
        TextureContents texture = readTexture(image->textureName);
        ASSERT_EQ(texture.width, image->width);
        Bitmap bitmap(texture.width, texture.height, 4);
        bitmap.pixels = texture.rgba;
        // Texture row 0 is the bottom: the lower fifth holds only the "x" line.
        Ink ink = inkOf(bitmap, 0, texture.height * 2 / 5);
        ASSERT_FALSE(ink.empty());
        positions[k++] = (ink.minX + ink.maxX) / 2;
        image->release();
    }
    EXPECT_LT(positions[0], 12);
    EXPECT_GT(positions[2], positions[1] + 20);
    EXPECT_GT(positions[1], positions[0] + 20);
    EXPECT_EQ(positions[3], positions[1]) << "any other alignment centres";
}

TEST(TextRendering, DecodesUTF8) {
    TextLayout plain("Cafe", "ArialMT", 24, TextAlign::left);
    TextLayout accented("Café", "ArialMT", 24, TextAlign::left);
    EXPECT_EQ(accented.width(), plain.width()) << "é is one glyph as wide as e";
    Bitmap a(plain.width(), plain.height(), 4), b(plain.width(), plain.height(), 4);
    const float white[4] = {1, 1, 1, 1};
    plain.draw(a, 0, 0, white);
    accented.draw(b, 0, 0, white);
    EXPECT_LT(inkOf(b).minY, inkOf(a).minY) << "the accent reaches above the letters";
    // Malformed bytes show as a replacement character instead of failing.
    EXPECT_GT(TextLayout("A\xC3(\xFF", "ArialMT", 24, TextAlign::left).width(), 0);
}

TEST(TextRendering, CharactersTheFontLacksComeFromAFallbackFace) {
    std::optional<lk::media::FontFace> face = lk::media::fallbackFace(0x65E5, "Liberation Sans");
    ASSERT_TRUE(face) << "a CJK font is installed";
    EXPECT_NE(face->family, "Liberation Sans");
    // Full-width CJK glyphs advance one em each; the primary font's missing-glyph box is narrower.
    TextLayout cjk("\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5", "ArialMT", 20, TextAlign::left);
    EXPECT_NEAR(cjk.width(), 80, 2);
    TextLayout mixed("Score \xE6\x97\xA5", "ArialMT", 20, TextAlign::left);
    Bitmap bitmap(mixed.width(), mixed.height(), 4);
    const float white[4] = {1, 1, 1, 1};
    mixed.draw(bitmap, 0, 0, white);
    Ink ink = inkOf(bitmap);
    EXPECT_GE(ink.maxX, mixed.width() - 4) << "the CJK character is drawn at the end";
}

TEST(TextTexture, EmptyTextGivesAnEmptyFrame) {
    imageWindow();
    SGImage* image = LKImageFromString("", "Arial", 12, 1);
    EXPECT_NE(image->textureName, 0u);
    EXPECT_EQ(image->width, 8);
    EXPECT_EQ(image->height, 4);
    image->release();
}

TEST(TextTexture, AFrameLargerThanATextureGivesNoTexture) {
    imageWindow();
    CapturedOutput log = captureStderr();
    SGImage* image = LKImageFromString(std::string(4000, 'W').c_str(), "Arial", 100, 1);
    std::string text = log.text();
    EXPECT_EQ(image->textureName, 0u);
    EXPECT_EQ(countOf(text, "\n"), 1) << text;
    EXPECT_EQ(countOf(text, "exceeds the largest texture"), 1) << text;
    image->release();
}

TEST(TextTexture, WithoutAContextThereIsNoTextureButAFrameSize) {
    lk::HiddenGLWindow& window = imageWindow();
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    SDL_GL_MakeCurrent(window.window(), nullptr);
    CapturedOutput log = captureStderr();
    SGImage* image = LKImageFromString("Score", "Arial", 12, 1);
    std::string text = log.text();
    SDL_GL_MakeCurrent(window.window(), context);
    EXPECT_EQ(image->textureName, 0u);
    StringTexture same("Score", "ArialMT", 12, LKParagraphAlignment::centre);
    EXPECT_EQ(image->width, int(same.frameSize().width));
    EXPECT_EQ(countOf(text, "StringTexture -genTexture: Failure to get current OpenGL context"), 1) << text;
    image->release();
}

TEST(TextTexture, DrawingGeneratesTheTextureAndDeletingTwiceDeletesOnce) {
    imageWindow();
    StringTexture texture("Score", "ArialMT", 12, LKParagraphAlignment::centre);
    EXPECT_EQ(texture.texName(), 0u);
    texture.drawAtPoint(10, 10);
    uint32_t name = texture.texName();
    ASSERT_NE(name, 0u);
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_EQ(texture.texWidth(), float(texture.frameSize().width));
    texture.deleteTexture();
    EXPECT_EQ(texture.texName(), 0u);
    EXPECT_FALSE(glIsTexture(name));
    // A texture made meanwhile under the same name survives the second call.
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, other);
    texture.deleteTexture();
    EXPECT_TRUE(glIsTexture(other));
    glDeleteTextures(1, &other);
}

} // namespace
