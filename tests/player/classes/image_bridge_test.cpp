#include <gtest/gtest.h>

#include "platform/media/ImageCodec.h"
#include "tests/support/ImageTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace {

using namespace lk::test;

// The image and text classes as a script reaches them: by name, through luaObjc.
TEST(ImageBridge, ScriptsUseTheClassesByName) {
    TempDir dir;
    std::string picture = dir.pathOf("picture.png");
    writePNG(picture, 40, 30, true, [](int, int) { return 0xC8C8C8FFu; });
    std::string script = dir.write("bridge.lua", R"(
        function main(path, saved)
          local NSImage, NSColor = luaObjc.class("NSImage"), luaObjc.class("NSColor")
          local image = NSImage:alloc():initWithContentsOfFile_(path)
          print("size", image:width(), image:height())
          local turned = image:imageByRotatingByDegrees_(-90)
          print("turned", turned:width(), turned:height())
          print("rep", image:bitmapImageRepresentation():pixelsWide(), image:bitmapImageRepresentation():bitsPerPixel())
          image:colorMultiply_(NSColor:colorWithCalibratedRed_green_blue_alpha_(0.5, 0.5, 0.5, 1))
          image:saveAsPNG_(saved)
          print("texture", image:uploadAsGLTexture() > 0)
          print("missing", NSImage:alloc():initWithContentsOfFile_(path .. ".none"))
          local StringTexture = luaObjc.class("StringTexture")
          print("font", StringTexture:fontNameForDisplayName_("Times New Roman"), StringTexture:fontNameForDisplayName_("Comic Sans"))
          local text = StringTexture:alloc():initWithString_font_size_alignment_("Hello", "ArialMT", 12, 2)
          text:genTexture()
          print("text", text:texName() > 0, text:texWidth() > 8)
          local string = luaObjc.class("NSAttributedString"):alloc():initWithString_("Hi")
          local plain = StringTexture:alloc():initWithAttributedString_(string)
          plain:genTexture()
          print("plain", plain:texHeight() > 4)
          -- What alloc gave the script is the script's to release.
          for _, object in ipairs({image, text, string, plain}) do object:release() end
        end
    )");
    std::string saved = dir.pathOf("saved.png");
    ToolRun run = runTool("larkspin-lua", "--gl " + script + " " + picture + " " + saved);
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* line :
         {"size\t40\t30\n", "turned\t30\t40\n", "rep\t40\t32\n", "texture\ttrue\n", "missing\tnil\n",
          "font\tTimesNewRomanPSMT\tnil\n", "text\ttrue\ttrue\n", "plain\ttrue\n"}) {
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
    }
    // Multiplied by half and saved: 200 -> 100, alpha kept.
    std::optional<lk::media::Bitmap> back = lk::media::decodeImageFile(saved, 1 << 14);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels[0], 100);
    EXPECT_EQ(back->pixels[3], 255);
}

} // namespace
