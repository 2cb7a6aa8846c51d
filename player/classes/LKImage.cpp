#include "player/classes/LKImage.h"

#include <GL/gl.h>

#include <cmath>

#include "platform/media/ImageCodec.h"
#include "platform/window/PixelReadback.h"
#include "player/classes/LKTexture.h"

namespace lk {

LKImage::LKImage(media::Bitmap bitmap)
    : width_(bitmap.width), height_(bitmap.height),
      representation_(lk::make<LKBitmapImageRep>(std::move(bitmap))) {}

Ref<LKImage> LKImage::withContentsOfFile(const std::string& path, int maxSide) {
    std::optional<media::Bitmap> bitmap = media::decodeImageFile(path, maxSide);
    if (!bitmap) return nullptr;
    return lk::make<LKImage>(std::move(*bitmap));
}

LKImage* LKImage::initWithContentsOfFile(std::string path) {
    std::optional<media::Bitmap> bitmap = media::decodeImageFile(path, LKMaxRectangleTextureSize());
    if (!bitmap) return nullptr;
    width_ = bitmap->width;
    height_ = bitmap->height;
    representation_ = lk::make<LKBitmapImageRep>(std::move(*bitmap));
    return this;
}

uint32_t LKImage::uploadAsGLTexture() const {
    // The pixels as offscreen drawing hands them to OpenGL: colour times alpha, bottom row first.
    media::Bitmap pixels = representation_ ? representation_->bitmap : media::Bitmap();
    media::premultiply(pixels);
    media::flipRows(pixels);
    return LKUploadRectangleTexture(pixels);
}

Ref<LKImage> LKImage::fromFramebuffer(int width, int height) {
    media::Bitmap bitmap(std::max(width, 0), std::max(height, 0), 4);
    if (!bitmap.pixels.empty()) {
        // Quads still waiting belong in the picture.
        LKGLOutsideDrawing outside;
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glReadPixels(0, 0, bitmap.width, bitmap.height, GL_RGBA, GL_UNSIGNED_BYTE, bitmap.pixels.data());
    }
    // OpenGL delivers the bottom row first.
    media::flipRows(bitmap);
    return lk::make<LKImage>(std::move(bitmap));
}

Ref<LKImage> LKImage::imageFromOpenGLView(LKOpenGLViewSource* view) {
    if (!view) return nullptr;
    auto truncated = [](double side) {
        return std::isfinite(side) && side > 0 && side < 1e6 ? static_cast<int>(side) : 0;
    };
    int width = truncated(view->boundsWidth());
    int height = truncated(view->boundsHeight());
    view->makeContextCurrent();
    int x = 0, y = 0, drawnWidth = 0, drawnHeight = 0;
    if (!view->drawnRect(&x, &y, &drawnWidth, &drawnHeight)) return fromFramebuffer(width, height);
    media::Bitmap bitmap(width, height, 4);
    if (!bitmap.pixels.empty()) {
        LKGLOutsideDrawing outside;
        bitmap.pixels = readBackBufferScaled(x, y, drawnWidth, drawnHeight, width, height);
        bitmap.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    }
    return lk::make<LKImage>(std::move(bitmap));
}

LKBitmapImageRep* LKImage::bitmapImageRepresentation() {
    if (!representation_) representation_ = lk::make<LKBitmapImageRep>();
    return representation_.get();
}

void LKImage::colorMultiply(const Color* color) {
    if (!color) return;
    media::multiplyChannels(bitmapImageRepresentation()->bitmap, color->red, color->green, color->blue,
                            color->alpha);
}

bool LKImage::saveAsPNG(const std::string& path) {
    return media::savePNG(bitmapImageRepresentation()->bitmap, path);
}

Ref<LKImage> LKImage::imageByRotatingByDegrees(float degrees) {
    return lk::make<LKImage>(media::rotated(bitmapImageRepresentation()->bitmap, degrees));
}

} // namespace lk
