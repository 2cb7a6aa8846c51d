#pragma once
// The image class scripts and the player use: a decoded picture held as one
// bitmap, with texture upload, screen capture, colour multiplication, PNG
// saving and rotation.
#include <cstdint>
#include <string>

#include "platform/media/Bitmap.h"
#include "platform/media/Color.h"
#include "platform/runtime/Object.h"
#include "platform/runtime/Ref.h"

namespace lk {

// A bitmap as an object, shared by the image that holds it: changing it
// changes the image.
class LKBitmapImageRep : public Object {
public:
    LKBitmapImageRep() = default;
    explicit LKBitmapImageRep(media::Bitmap bitmap) : bitmap(std::move(bitmap)) {}

    int32_t pixelsWide() const { return bitmap.width; }
    int32_t pixelsHigh() const { return bitmap.height; }
    int32_t bitsPerPixel() const { return bitmap.bitsPerPixel(); }
    int32_t bytesPerRow() const { return bitmap.bytesPerRow(); }
    bool hasAlpha() const { return bitmap.hasAlpha(); }

    media::Bitmap bitmap;
};

// What screen capture needs of a view drawn with OpenGL.
class LKOpenGLViewSource {
public:
    virtual ~LKOpenGLViewSource() = default;
    virtual double boundsWidth() const = 0;
    virtual double boundsHeight() const = 0;
    virtual void makeContextCurrent() = 0;
    // Where the bounds are drawn in the framebuffer (x, y the lower-left), when not at
    // (0, 0) one pixel per unit; a capture then takes the nearest pixels.
    virtual bool drawnRect(int* x, int* y, int* width, int* height) const {
        (void)x, (void)y, (void)width, (void)height;
        return false;
    }
};

class LKImage : public Object {
public:
    LKImage() = default;
    // An image of the bitmap's size in points (one point per pixel).
    explicit LKImage(media::Bitmap bitmap);

    // The decoded file, or null when it is missing, undecodable or has a side
    // above maxSide.
    static Ref<LKImage> withContentsOfFile(const std::string& path, int maxSide);
    // For alloc'd instances: decodes into this image; null on failure.
    LKImage* initWithContentsOfFile(std::string path);

    // A new rectangle texture of the picture, premultiplied, bottom row first.
    uint32_t uploadAsGLTexture() const;
    float width() const { return static_cast<float>(width_); }
    float height() const { return static_cast<float>(height_); }

    // The pixels of the current context's framebuffer from (0, 0), w x h, top row first.
    static Ref<LKImage> fromFramebuffer(int width, int height);
    // The view's pixels, read with its context made current.
    static Ref<LKImage> imageFromOpenGLView(LKOpenGLViewSource* view);

    // The image's bitmap; an image without one (alloc'd, never filled) gets an empty one.
    LKBitmapImageRep* bitmapImageRepresentation();
    void colorMultiply(const Color* color);
    bool saveAsPNG(const std::string& path);
    Ref<LKImage> imageByRotatingByDegrees(float degrees);

private:
    double width_ = 0;
    double height_ = 0;
    Ref<LKBitmapImageRep> representation_;
};

} // namespace lk
