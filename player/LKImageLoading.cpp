// Image files into scene graph images: decode, fall back to the bundle's
// "image_missing" picture, upload.
#include "engine/LKHostServices.h"
#include "engine/LKResources.h"
#include "engine/scenegraph/SGObject.h"
#include "platform/threading/Log.h"
#include "player/LKImage.h"
#include "player/LKTexture.h"

SGImage* LKLoadImageFromFile(const char* path) {
    if (!path || !*path) return nullptr;
    // Sides no rectangle texture can hold count as undecodable.
    int maxSide = lk::LKMaxRectangleTextureSize();
    lk::Ref<lk::LKImage> image = lk::LKImage::withContentsOfFile(path, maxSide);
    if (!image) {
        lk::logFormat("LKLoadImageFromFile could not create NSImage from file %s", path);
        std::string fallback = lk::pathForResource("image_missing", "png");
        if (fallback.empty()) return nullptr;
        image = lk::LKImage::withContentsOfFile(fallback, maxSide);
        if (!image) return nullptr;
    }
    uint32_t texture = image->uploadAsGLTexture();
    float width = image->width();
    float height = image->height();
    return new SGImage(texture, static_cast<int32_t>(width), static_cast<int32_t>(height), width, height, 1);
}
