#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/LKHostServices.h"
#include "engine/scenegraph/SGObject.h"
#include "engine/services/LKResources.h"
#include "platform/media/GLError.h"
#include "platform/media/ImageCodec.h"
#include "tests/support/Capture.h"
#include "tests/support/ImageTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace lk::test;
using namespace std::string_literals;

const char* const kMissingLine = "LKLoadImageFromFile could not create NSImage from file ";

class ImageLoading : public ::testing::Test {
protected:
    void SetUp() override {
        imageWindow();
        lk::setResourcesPath(dir.pathOf("Resources"));
    }
    void TearDown() override { lk::setResourcesPath(""); }

    // A green 3 x 2 fallback picture in the resources folder.
    void addFallback() {
        std::filesystem::create_directories(dir.pathOf("Resources"));
        writePNG(dir.pathOf("Resources/image_missing.png"), 3, 2, true, [](int, int) { return 0x00FF00FFu; });
    }

    // Loads the file, keeping the log it writes.
    SGImage* load(const std::string& path) {
        CapturedOutput log = captureStderr();
        SGImage* image = LKLoadImageFromFile(path.c_str());
        logText = log.text();
        return image;
    }

    TempDir dir;
    std::string logText;
};

TEST_F(ImageLoading, OpaquePNGBecomesAnRGBATextureOfItsOwnSize) {
    std::string path = dir.pathOf("opaque.png");
    writePNG(path, 64, 32, false,
             [](int x, int y) { return (uint32_t(x * 4) << 24) | (uint32_t(y * 8) << 16) | 0xFF; });
    ASSERT_EQ(lk::media::decodeImageFile(path, 1 << 14)->bytesPerPixel, 3) << "the file has no alpha";

    SGImage* image = load(path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 32);
    EXPECT_EQ(image->floatWidth, 64.0f);
    EXPECT_EQ(image->floatHeight, 32.0f);
    EXPECT_EQ(image->premultiplied, 1);
    TextureContents texture = readTexture(image->textureName);
    EXPECT_EQ(texture.width, 64);
    EXPECT_EQ(texture.height, 32);
    EXPECT_EQ(texture.internalFormat, GL_RGBA);
    // Row 0 of the texture is the picture's bottom row (y = 31); opaque throughout.
    EXPECT_EQ(texture.at(5, 0), (uint32_t(20) << 24) | (uint32_t(31 * 8) << 16) | 0xFF);
    EXPECT_EQ(texture.at(63, 31), (uint32_t(252) << 24) | 0xFF);
    EXPECT_EQ(logText, "");
    image->release();
}

TEST_F(ImageLoading, ColourIsPremultipliedAndRowsRunBottomUp) {
    std::string path = dir.pathOf("alpha.png");
    // Top row half-transparent red, bottom row opaque blue; 100 wide, not a power of two.
    writePNG(path, 100, 30, true, [](int, int y) { return y == 0 ? 0xFF000080u : 0x0000FFFFu; });
    SGImage* image = load(path);
    ASSERT_NE(image, nullptr);
    TextureContents texture = readTexture(image->textureName);
    EXPECT_EQ(texture.width, 100);
    EXPECT_EQ(texture.height, 30);
    EXPECT_EQ(texture.at(7, 29), 0x80000080u);
    EXPECT_EQ(texture.at(7, 0), 0x0000FFFFu);
    image->release();
}

TEST_F(ImageLoading, NoPathGivesNothingSilently) {
    CapturedOutput log = captureStderr();
    EXPECT_EQ(LKLoadImageFromFile(""), nullptr);
    EXPECT_EQ(LKLoadImageFromFile(nullptr), nullptr);
    EXPECT_EQ(log.text(), "");
}

// Every undecodable file logs once and gives the fallback picture, or nothing without one.
TEST_F(ImageLoading, UndecodableFilesFallBackToImageMissing) {
    std::string valid = dir.pathOf("valid.png");
    writePNG(valid, 16, 16, true, [](int, int) { return 0xFFFFFFFFu; });
    std::string png = lk::test::readFile(valid);
    // A PNG header claiming 1,000,000 x 1: refused before any decoding.
    std::string huge = png.substr(0, 33);
    huge[16] = 0x00, huge[17] = 0x0F, huge[18] = 0x42, huge[19] = 0x40;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"missing.png", ""},
        {"empty.png", "\x01"},
        {"truncated.png", png.substr(0, png.size() / 2)},
        {"garbage.jpg", "\xFF\xD8\xFF\xE0 this is not a jpeg at all"},
        {"picture.gif",
         "GIF89a\x01\x00\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;"s},
        {"huge.png", huge},
    };
    for (bool withFallback : {false, true}) {
        if (withFallback) addFallback();
        for (const auto& [name, contents] : files) {
            SCOPED_TRACE(name);
            std::string path = dir.pathOf(name);
            if (name == "empty.png") {
                dir.write(name, "");
            } else if (!contents.empty()) {
                dir.write(name, contents);
            }
            SGImage* image = load(path);
            // Decoders may add lines of their own (libpng does); ours is the one line.
            EXPECT_EQ(countOf(logText, kMissingLine + path), 1) << logText;
            EXPECT_EQ(countOf(logText, "LKLoadImageFromFile"), 1) << logText;
            // Only the file that is not there is said to be missing, by the path as given.
            EXPECT_EQ(countOf(logText, "Image not found: " + path + "\n"), name == "missing.png" ? 1 : 0)
                << logText;
            if (!withFallback) {
                EXPECT_EQ(image, nullptr);
                continue;
            }
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width, 3);
            EXPECT_EQ(image->height, 2);
            EXPECT_EQ(readTexture(image->textureName).at(0, 0), 0x00FF00FFu);
            image->release();
        }
    }
}

TEST_F(ImageLoading, AnUndecodableFallbackGivesNothing) {
    std::filesystem::create_directories(dir.pathOf("Resources"));
    dir.write("Resources/image_missing.png", "not a picture");
    EXPECT_EQ(load(dir.pathOf("missing.png")), nullptr);
    EXPECT_EQ(countOf(logText, "LKLoadImageFromFile"), 1) << logText;
}

TEST(HeaderSize, ReadsTheSidesOfCommonFormats) {
    // GIF is not read at all.
    const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 0x40, 0x01, 0x20, 0x00, 0, 0, 0};
    EXPECT_EQ(lk::media::headerSize(gif, sizeof gif), std::nullopt);
    unsigned char bmp[26] = {'B', 'M'};
    bmp[14] = 40;
    bmp[18] = 0x10;
    std::memset(bmp + 22, 0xFF, 4); // -1: a top-down picture one row high
    EXPECT_EQ(lk::media::headerSize(bmp, sizeof bmp), std::make_pair(16, 1));
    const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF,
                                  0xC0, 0x00, 0x11, 0x08, 0x01, 0xE0, 0x02, 0x80};
    EXPECT_EQ(lk::media::headerSize(jpeg, sizeof jpeg), std::make_pair(640, 480));
    const unsigned char shortPNG[] = {0x89, 'P', 'N', 'G'};
    EXPECT_EQ(lk::media::headerSize(shortPNG, sizeof shortPNG), std::nullopt);
}

TEST(CheckGLError, LogsOnePendingError) {
    imageWindow();
    while (glGetError() != GL_NO_ERROR) {
    }
    glEnable(0x1234);
    glEnable(0x1235);
    CapturedOutput log = captureStderr();
    CheckGLError("glEnable");
    CheckGLError("glEnable");
    CheckGLError("glFlush");
    std::string text = log.text();
    EXPECT_EQ(countOf(text, "OpenGL Error in glEnable : invalid enumerant"), 1) << text;
    EXPECT_EQ(countOf(text, "\n"), 1) << text;
    glGetError();
}

} // namespace
