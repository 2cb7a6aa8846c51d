#include "engine/scenegraph/SGGLState.h"

#include <GL/glext.h>

#include <cstring>

namespace {

// Values no GL call can have set stand for "unknown".
constexpr GLenum kUnknownFactor = ~GLenum{0};
constexpr int kUnknownFlag = -1;

struct Cache {
    GLenum source = kUnknownFactor;
    GLenum destination = kUnknownFactor;
    int texturing = kUnknownFlag;
    bool textureKnown = false;
    GLuint texture = 0;
    bool colorKnown = false;
    float color[4] = {};
};

// The GL context is per thread, and so is everything about it here.
thread_local Cache cache;
thread_local int depth = 0;
bool caching = true;

} // namespace

void SGGLStateInvalidate() { cache = Cache{}; }

void SGGLStateSetCaching(bool enabled) {
    caching = enabled;
    SGGLStateInvalidate();
}

bool SGGLStateCaching() { return caching; }

void SGGLBlendFunc(GLenum source, GLenum destination) {
    if (caching && cache.source == source && cache.destination == destination) return;
    glBlendFunc(source, destination);
    cache.source = source;
    cache.destination = destination;
}

void SGGLSetTexturing(bool enabled) {
    if (caching && cache.texturing == static_cast<int>(enabled)) return;
    if (enabled) {
        glEnable(GL_TEXTURE_RECTANGLE_ARB);
    } else {
        glDisable(GL_TEXTURE_RECTANGLE_ARB);
    }
    cache.texturing = enabled;
}

void SGGLBindTexture(GLuint name) {
    if (caching && cache.textureKnown && cache.texture == name) return;
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
    cache.textureKnown = true;
    cache.texture = name;
}

// Compared by bits: equal bits are the same colour to GL, and a NaN is then
// not set again and again.
void SGGLColor(const float rgba[4]) {
    if (caching && cache.colorKnown && std::memcmp(cache.color, rgba, sizeof cache.color) == 0) return;
    glColor4f(rgba[0], rgba[1], rgba[2], rgba[3]);
    cache.colorKnown = true;
    std::memcpy(cache.color, rgba, sizeof cache.color);
}

void SGGLRestoreDefaults() {
    SGGLBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    SGGLSetTexturing(true);
}

SGGLDrawingScope::SGGLDrawingScope() {
    if (depth++ == 0) SGGLStateInvalidate();
}

SGGLDrawingScope::~SGGLDrawingScope() {
    if (--depth == 0 || !caching) SGGLRestoreDefaults();
}

SGGLCallout::SGGLCallout() : savedDepth_(depth) {
    if (depth > 0) SGGLRestoreDefaults();
    depth = 0;
}

SGGLCallout::~SGGLCallout() {
    depth = savedDepth_;
    SGGLStateInvalidate();
}
