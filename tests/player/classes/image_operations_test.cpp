#include <gtest/gtest.h>

#include <filesystem>

#include "platform/media/ImageCodec.h"
#include "platform/runtime/Class.h"
#include "player/classes/LKImage.h"
#include "player/classes/PlayerClasses.h"
#include "tests/support/ImageTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using lk::LKImage;
using lk::media::Bitmap;
using namespace lk::test;

// A picture whose every pixel says where it is: (x, y, 7, 255).
Bitmap positions(int w, int h) {
    Bitmap bitmap(w, h, 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = bitmap.row(y) + x * 4;
            p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 7, p[3] = 255;
        }
    }
    return bitmap;
}

const uint8_t* pixel(const Bitmap& bitmap, int x, int y) { return bitmap.row(y) + x * bitmap.bytesPerPixel; }

class CaptureView : public lk::Object, public lk::LKOpenGLViewSource {
public:
    double boundsWidth() const override { return 4.9; }
    double boundsHeight() const override { return 481.0; }
    void makeContextCurrent() override { ++madeCurrent; }
    int madeCurrent = 0;
};

TEST(ImageCapture, SwapsRowsAroundTheMiddleOfAnOddHeight) {
    imageWindow();
    glEnable(GL_SCISSOR_TEST);
    for (int y = 0; y < 481; ++y) {
        glScissor(0, y, 128, 1);
        glClearColor((y & 0xFF) / 255.0f, (y >> 8) / 255.0f, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glReadBuffer(GL_BACK);
    CaptureView view;
    lk::Ref<LKImage> image = LKImage::imageFromOpenGLView(&view);
    EXPECT_EQ(view.madeCurrent, 1);
    ASSERT_EQ(image->width(), 4.0f);
    ASSERT_EQ(image->height(), 481.0f);
    const Bitmap& bitmap = image->bitmapImageRepresentation()->bitmap;
    for (int row : {0, 1, 239, 240, 241, 480}) {
        int glRow = 480 - row;
        const uint8_t* p = pixel(bitmap, 3, row);
        EXPECT_EQ(p[0], glRow & 0xFF) << "row " << row;
        EXPECT_EQ(p[1], glRow >> 8) << "row " << row;
    }
    EXPECT_EQ(LKImage::imageFromOpenGLView(nullptr), nullptr);
}

TEST(ImageRotation, RightAnglesTurnThePictureExactly) {
    LKImage image(positions(32, 48));
    struct Case {
        float degrees;
        int width, height;
        // Where the source's top-left pixel lands.
        int cornerX, cornerY;
    };
    for (Case c : {Case{-90, 48, 32, 47, 0}, Case{90, 48, 32, 0, 31}, Case{0, 32, 48, 0, 0},
                   Case{180, 32, 48, 31, 47}}) {
        SCOPED_TRACE(c.degrees);
        lk::Ref<LKImage> turned = image.imageByRotatingByDegrees(c.degrees);
        EXPECT_EQ(turned->width(), c.width);
        EXPECT_EQ(turned->height(), c.height);
        const Bitmap& out = turned->bitmapImageRepresentation()->bitmap;
        const uint8_t* p = pixel(out, c.cornerX, c.cornerY);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(p[2], 7);
        EXPECT_EQ(p[3], 255);
    }
    // 320 x 480 by -90 degrees: 480 x 320, the splash's turn.
    EXPECT_EQ(LKImage(Bitmap(320, 480, 4)).imageByRotatingByDegrees(-90)->width(), 480.0f);
}

TEST(ImageRotation, OtherAnglesGrowTheCanvasAndLeaveCornersClear) {
    LKImage image(positions(40, 20));
    lk::Ref<LKImage> turned = image.imageByRotatingByDegrees(45);
    // |40 cos 45| + |20 sin 45| = 42.43 both ways.
    EXPECT_EQ(turned->width(), 42.0f);
    EXPECT_EQ(turned->height(), 42.0f);
    const Bitmap& out = turned->bitmapImageRepresentation()->bitmap;
    EXPECT_EQ(pixel(out, 0, 0)[3], 0);
    EXPECT_EQ(pixel(out, 21, 21)[3], 255);
}

TEST(ImageColorMultiply, TruncatesEachProduct) {
    Bitmap bitmap(2, 1, 4);
    bitmap.pixels = {255, 255, 255, 255, 10, 201, 3, 128};
    LKImage image(bitmap);
    image.colorMultiply(lk::Color::withRGBA(1, 1, 1, 1).get());
    EXPECT_EQ(image.bitmapImageRepresentation()->bitmap.pixels, bitmap.pixels);
    image.colorMultiply(lk::Color::withRGBA(0.5, 0.5, 0.5, 1).get());
    EXPECT_EQ(image.bitmapImageRepresentation()->bitmap.pixels,
              (std::vector<uint8_t>{127, 127, 127, 255, 5, 100, 1, 128}));
    image.colorMultiply(nullptr);

    Bitmap rgb(1, 1, 3);
    rgb.pixels = {200, 100, 50};
    LKImage opaque(rgb);
    opaque.colorMultiply(lk::Color::withRGBA(0.5, 2.0, 0.1, 0).get());
    // 100 x 2 = 200; 200 x 0.5 = 100; 50 x 0.1 = 5.000000000000001 -> 5.
    EXPECT_EQ(opaque.bitmapImageRepresentation()->bitmap.pixels, (std::vector<uint8_t>{100, 200, 5}));
}

TEST(ImageSave, WritesAPNGThatReadsBackTheSame) {
    TempDir dir;
    Bitmap bitmap = positions(20, 10);
    bitmap.row(3)[3] = 128;
    LKImage image(bitmap);
    std::string path = dir.pathOf("saved.png");
    dir.write("saved.png", "old contents");
    ASSERT_TRUE(image.saveAsPNG(path));
    std::optional<Bitmap> back = lk::media::decodeImageFile(path, 1 << 14);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 20);
    EXPECT_EQ(back->pixels, bitmap.pixels);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ImageSave, AFailedSaveLeavesNoFile) {
    TempDir dir;
    LKImage image(positions(4, 4));
    EXPECT_FALSE(image.saveAsPNG(dir.pathOf("no/such/folder/x.png")));
    EXPECT_FALSE(LKImage().saveAsPNG(dir.pathOf("empty.png")));
    EXPECT_FALSE(image.saveAsPNG(""));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

TEST(ImageClasses, TheOperationsAreReachableByName) {
    lk::registerPlayerClasses();
    lk::Class* image = lk::Class::named("NSImage");
    ASSERT_NE(image, nullptr);
    for (const char* name :
         {"initWithContentsOfFile:", "uploadAsGLTexture", "width", "height", "bitmapImageRepresentation",
          "colorMultiply:", "saveAsPNG:", "imageByRotatingByDegrees:"}) {
        EXPECT_TRUE(image->instancesRespondToSelector(lk::Selector::named(name))) << name;
    }
    EXPECT_NE(image->classMethod(lk::Selector::named("imageFromOpenGLView:")), nullptr);
    ASSERT_NE(lk::Class::named("NSBitmapImageRep"), nullptr);
    ASSERT_NE(lk::Class::named("NSColor"), nullptr);
}

} // namespace
