#pragma once
// Reference-counted base of every scene graph object, the process-wide
// release pool, and the two small value objects: strings and images.
#include <cstdint>
#include <string>

class SGObject {
public:
    SGObject() = default;
    SGObject(const SGObject&) = delete;
    SGObject& operator=(const SGObject&) = delete;
    virtual ~SGObject() = default;

    void retain() { ++retainCount; }
    void release() {
        if (--retainCount == 0) destroy();
    }
    // Hands one of the caller's references to the release pool.
    void autorelease();

    uint32_t retainCount = 1;

private:
    void destroy();
};

// Gives up every reference the pool holds, including those added by
// destructors that run during the walk.
void SGEmptyReleasePool();
// Number of references waiting in the pool.
std::size_t SGReleasePoolSize();

class SGString : public SGObject, public std::string {
public:
    explicit SGString(const char* text) : std::string(text) {}
};

class SGImage : public SGObject {
public:
    SGImage(uint32_t textureName, int32_t width, int32_t height, float floatWidth, float floatHeight,
            int32_t premultiplied)
        : textureName(textureName), width(width), height(height), floatWidth(floatWidth),
          floatHeight(floatHeight), premultiplied(premultiplied) {}
    ~SGImage() override;

    uint32_t textureName;
    int32_t width;
    int32_t height;
    float floatWidth;
    float floatHeight;
    int32_t premultiplied;
    // Where the image's texels start in its texture: images made from text
    // share large textures, each a rectangle of one.
    int32_t originX = 0;
    int32_t originY = 0;
    // A script holds a handle to it, so its pixels must stay as they are.
    bool seenByScript = false;

    bool inSharedTexture() const { return originX != 0 || originY != 0; }
    // A texture of the image's own, origin 0, for drawing it other than texel
    // for texel on whole pixels (stretched, turned, as particles): the last bits
    // of interpolated texel coordinates depend on where they start, so texels
    // from a shared texture would come out a little apart there.
    virtual uint32_t ownTexture() const { return textureName; }
};
