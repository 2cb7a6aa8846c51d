// Image files into scene graph images: decode, fall back to the bundle's
// "image_missing" picture, upload.
#include <filesystem>

#include "engine/core/LKHostServices.h"
#include "engine/scenegraph/SGObject.h"
#include "engine/services/LKGamePaths.h"
#include "engine/services/LKResources.h"
#include "platform/media/ImageCodec.h"
#include "platform/threading/Log.h"
#include "player/classes/LKTexture.h"

SGImage* LKLoadImageFromFile(const char* path) {
    if (!path || !*path) return nullptr;
    // Sides no rectangle texture can hold count as undecodable.
    int maxSide = lk::LKMaxRectangleTextureSize();
    // Decoded straight into the layout uploadAsGLTexture gives, without an
    // intermediate image: the picture is not kept.
    auto decode = [maxSide](const std::string& file) {
        return lk::media::decodeImageFile(file, maxSide, lk::media::Layout::texture);
    };
    std::string resolved = lk::resolveGamePath(path);
    std::optional<lk::media::Bitmap> bitmap = decode(resolved);
    if (!bitmap) {
        lk::logFormat("LKLoadImageFromFile could not create NSImage from file %s", path);
        // The most common mistake, told apart from a picture that does not decode.
        std::error_code error;
        if (!std::filesystem::exists(resolved, error)) lk::logFormat("Image not found: %s", path);
        std::string fallback = lk::pathForResource("image_missing", "png");
        if (fallback.empty()) return nullptr;
        bitmap = decode(fallback);
        if (!bitmap) return nullptr;
    }
    uint32_t texture = lk::LKUploadRectangleTexture(*bitmap);
    auto width = static_cast<float>(bitmap->width);
    auto height = static_cast<float>(bitmap->height);
    return new SGImage(texture, bitmap->width, bitmap->height, width, height, 1);
}
