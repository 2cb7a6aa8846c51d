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
};
