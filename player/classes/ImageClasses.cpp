#include "player/classes/ImageClasses.h"

#include "platform/runtime/ClassDef.h"
#include "player/classes/LKFonts.h"
#include "player/classes/LKImage.h"
#include "player/classes/StringTexture.h"

namespace lk {

namespace {

Ref<Color> rgba(double red, double green, double blue, double alpha) {
    return Color::withRGBA(red, green, blue, alpha);
}

// Any object reaches imageFromOpenGLView:; only views drawn with OpenGL give an image.
Ref<LKImage> imageFromView(Object* view) {
    return LKImage::imageFromOpenGLView(dynamic_cast<LKOpenGLViewSource*>(view));
}

Ref<String> fontNameForDisplayName(std::string displayName) {
    const char* name = LKFontNameForDisplayName(displayName);
    return name ? String::make(name) : nullptr;
}

} // namespace

void registerImageClasses() {
    ClassDef<Color>("NSColor")
        .classMethod("colorWithCalibratedRed:green:blue:alpha:", rgba)
        .classMethod("colorWithDeviceRed:green:blue:alpha:", rgba)
        .classMethod("colorWithSRGBRed:green:blue:alpha:", rgba)
        .classMethod(
            "colorWithCalibratedWhite:alpha:",
            +[](double white, double alpha) { return rgba(white, white, white, alpha); })
        .classMethod(
            "whiteColor", +[] { return rgba(1, 1, 1, 1); })
        .classMethod(
            "blackColor", +[] { return rgba(0, 0, 0, 1); })
        .classMethod(
            "clearColor", +[] { return rgba(0, 0, 0, 0); })
        .method(
            "redComponent", +[](Color* self) { return self->red; })
        .method(
            "greenComponent", +[](Color* self) { return self->green; })
        .method(
            "blueComponent", +[](Color* self) { return self->blue; })
        .method(
            "alphaComponent", +[](Color* self) { return self->alpha; });
    ClassDef<LKBitmapImageRep>("NSBitmapImageRep")
        .method("pixelsWide", &LKBitmapImageRep::pixelsWide)
        .method("pixelsHigh", &LKBitmapImageRep::pixelsHigh)
        .method("bitsPerPixel", &LKBitmapImageRep::bitsPerPixel)
        .method("bytesPerRow", &LKBitmapImageRep::bytesPerRow)
        .method("hasAlpha", &LKBitmapImageRep::hasAlpha);
    ClassDef<LKImage>("NSImage")
        .classMethod("imageFromOpenGLView:", imageFromView)
        .method(
            "initWithContentsOfFile:",
            +[](LKImage* self, std::string path) {
                // As init methods do: on failure the new object gives up the reference alloc made.
                LKImage* image = self->initWithContentsOfFile(std::move(path));
                if (!image) self->release();
                return image;
            })
        .method("uploadAsGLTexture", &LKImage::uploadAsGLTexture)
        .method("width", &LKImage::width)
        .method("height", &LKImage::height)
        .method("bitmapImageRepresentation", &LKImage::bitmapImageRepresentation)
        .method("colorMultiply:", &LKImage::colorMultiply)
        .method("saveAsPNG:", &LKImage::saveAsPNG)
        .method("imageByRotatingByDegrees:", &LKImage::imageByRotatingByDegrees);
    ClassDef<StringTexture>("StringTexture")
        .classMethod("fontNameForDisplayName:", fontNameForDisplayName)
        .method("initWithString:font:size:alignment:", &StringTexture::initWithString)
        .method("initWithAttributedString:withTextColor:withBoxColor:withBorderColor:",
                &StringTexture::initWithAttributedString)
        .method(
            "initWithAttributedString:",
            +[](StringTexture* self, const AttributedString* string) {
                return self->initWithAttributedString(string, nullptr, nullptr, nullptr);
            })
        .method("genTexture", &StringTexture::genTexture)
        .method("deleteTexture", &StringTexture::deleteTexture)
        .method("useDynamicFrame", &StringTexture::useDynamicFrame)
        .method("texName", &StringTexture::texName)
        .method("texWidth", &StringTexture::texWidth)
        .method("texHeight", &StringTexture::texHeight)
        .method("staticFrame", &StringTexture::staticFrame)
        .method("textColor", &StringTexture::textColor)
        .method("boxColor", &StringTexture::boxColor)
        .method("borderColor", &StringTexture::borderColor);
}

} // namespace lk
