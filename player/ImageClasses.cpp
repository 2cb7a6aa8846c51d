#include "player/ImageClasses.h"

#include "platform/runtime/ClassDef.h"
#include "player/LKImage.h"

namespace lk {

namespace {

// The calibrated, device and sRGB selectors all come here, so the same four numbers give the same
// colour whichever one a script uses.
Ref<Color> rgba(double red, double green, double blue, double alpha) {
    return Color::withRGBA(red, green, blue, alpha);
}

// Any object reaches imageFromOpenGLView:; only views drawn with OpenGL give an image.
Ref<LKImage> imageFromView(Object* view) {
    // A null view, or one that is not an LKOpenGLViewSource, casts to null, and that null is what
    // imageFromOpenGLView receives.
    return LKImage::imageFromOpenGLView(dynamic_cast<LKOpenGLViewSource*>(view));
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
        .method("initWithContentsOfFile:", &LKImage::initWithContentsOfFile)
        .method("uploadAsGLTexture", &LKImage::uploadAsGLTexture)
        .method("width", &LKImage::width)
        .method("height", &LKImage::height)
        .method("bitmapImageRepresentation", &LKImage::bitmapImageRepresentation)
        .method("colorMultiply:", &LKImage::colorMultiply)
        .method("saveAsPNG:", &LKImage::saveAsPNG)
        .method("imageByRotatingByDegrees:", &LKImage::imageByRotatingByDegrees);
}

} // namespace lk
