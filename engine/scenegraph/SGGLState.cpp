#include "engine/scenegraph/SGGLState.h"

#include <GL/glext.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Values no GL call can have set stand for "unknown".
constexpr GLenum kUnknownFactor = ~GLenum{0};
constexpr int kUnknownFlag = -1;

struct State {
    GLenum source = kUnknownFactor;
    GLenum destination = kUnknownFactor;
    int texturing = kUnknownFlag;
    bool textureKnown = false;
    GLuint texture = 0;
};

struct Cache : State {
    bool colorKnown = false;
    float color[4] = {};
};

// A corner of a pending quad.
struct Corner {
    float x, y, s, t;
    float color[4];
};

// Quads wait here while the state stays the same, to go to GL in one draw.
// Each is split into triangles (0, 1, 3) and (1, 2, 3), as the GL driver
// splits a quad, which keeps the pixels of one glBegin(GL_QUADS) per quad
// (the pixel test compares the two).
constexpr int kBatchQuads = 4096;

struct Batch {
    State state; // in force when the first quad was added
    int quads = 0;
    // While every quad has the same colour, corners leave theirs unwritten and
    // the batch draws without a colour array: much less vertex work for GL.
    bool uniformColor = true;
    float color[4] = {};
    Corner corners[4 * kBatchQuads];
};

const GLushort* quadIndices() {
    static const std::vector<GLushort> indices = [] {
        std::vector<GLushort> list;
        for (int q = 0; q < kBatchQuads; ++q) {
            for (int corner : {0, 1, 3, 1, 2, 3}) list.push_back(static_cast<GLushort>(4 * q + corner));
        }
        return list;
    }();
    return indices.data();
}

// The GL context is per thread, and so is everything about it here.
thread_local Cache cache;
thread_local float nextColor[4] = {1, 1, 1, 1};
thread_local std::unique_ptr<Batch> batch;
thread_local int depth = 0;
bool caching = true;

void setBlend(GLenum source, GLenum destination) {
    if (caching && cache.source == source && cache.destination == destination) return;
    glBlendFunc(source, destination);
    cache.source = source;
    cache.destination = destination;
}

void setTexturing(int enabled) {
    if (caching && cache.texturing == enabled) return;
    if (enabled) {
        glEnable(GL_TEXTURE_RECTANGLE_ARB);
    } else {
        glDisable(GL_TEXTURE_RECTANGLE_ARB);
    }
    cache.texturing = enabled;
}

void bindTexture(GLuint name) {
    if (caching && cache.textureKnown && cache.texture == name) return;
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
    cache.textureKnown = true;
    cache.texture = name;
}

// Compared by bits: equal bits are the same colour to GL, and a NaN is then
// not set again and again.
void setColor(const float rgba[4]) {
    if (caching && cache.colorKnown && std::memcmp(cache.color, rgba, sizeof cache.color) == 0) return;
    glColor4f(rgba[0], rgba[1], rgba[2], rgba[3]);
    cache.colorKnown = true;
    std::memcpy(cache.color, rgba, sizeof cache.color);
}

// Puts the batch's state back in force where a foreign call may have changed
// it (the cache then says unknown).
void applyBatchState() {
    const State& state = batch->state;
    if (state.source != kUnknownFactor) setBlend(state.source, state.destination);
    if (state.texturing != kUnknownFlag) setTexturing(state.texturing);
    if (state.textureKnown) bindTexture(state.texture);
}

void drawBatch() {
    applyBatchState();
    const Corner* corners = batch->corners;
    // Texels matter only with texturing on; without, GL ignores them.
    bool textured = batch->state.texturing != 0;
    if (batch->uniformColor) setColor(batch->color);
    if (batch->quads == 1) {
        glBegin(GL_QUADS);
        for (int k = 0; k < 4; ++k) {
            if (textured) glTexCoord2f(corners[k].s, corners[k].t);
            glVertex2f(corners[k].x, corners[k].y);
        }
        glEnd();
        return;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(Corner), &corners[0].x);
    if (!batch->uniformColor) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, sizeof(Corner), corners[0].color);
    }
    if (textured) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Corner), &corners[0].s);
    }
    glDrawElements(GL_TRIANGLES, 6 * batch->quads, GL_UNSIGNED_SHORT, quadIndices());
    if (textured) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (batch->uniformColor) return;
    glDisableClientState(GL_COLOR_ARRAY);
    // The current colour is undefined after a draw from a colour array.
    cache.colorKnown = false;
}

} // namespace

void SGGLFlush() {
    if (!batch || batch->quads == 0) return;
    drawBatch();
    batch->quads = 0;
}

namespace {

thread_local int texelsExact = -1; // unknown

// How far from an exact mapping the float matrices may be: glOrtho's own
// factors (2 / 480) are not exact in float, yet land on the pixel grid.
constexpr double kMappingSlack = 1e-5;

bool nearPowerOfTwo(double scale) {
    if (!(std::fabs(scale) >= 1.0 / 256 && std::fabs(scale) <= 256)) return false;
    double log2 = std::log2(std::fabs(scale));
    return std::fabs(scale / std::exp2(std::round(log2)) - 1) < kMappingSlack;
}

bool nearSubpixelStep(double offset) {
    double steps = offset * 256;
    return std::fabs(offset) < 1e6 && std::fabs(steps - std::round(steps)) < 256 * kMappingSlack;
}

bool measureTexelsExact() {
    GLfloat p[16], m[16];
    GLint viewport[4];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    glGetIntegerv(GL_VIEWPORT, viewport);
    double c[16];
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += double(p[k * 4 + row]) * m[column * 4 + k];
            c[column * 4 + row] = sum;
        }
    }
    // Only scales and offsets in x and y, no turn, no perspective.
    if (c[1] != 0 || c[4] != 0 || c[3] != 0 || c[7] != 0 || c[15] != 1) return false;
    double halfWidth = 0.5 * viewport[2], halfHeight = 0.5 * viewport[3];
    return nearPowerOfTwo(c[0] * halfWidth) && nearPowerOfTwo(c[5] * halfHeight) &&
           nearSubpixelStep((c[12] + 1) * halfWidth + viewport[0]) &&
           nearSubpixelStep((c[13] + 1) * halfHeight + viewport[1]);
}

} // namespace

bool SGGLTexelsLandExactly() {
    if (texelsExact < 0) texelsExact = measureTexelsExact() ? 1 : 0;
    return texelsExact == 1;
}

void SGGLStateInvalidate() {
    texelsExact = -1;
    static_cast<State&>(cache) = State{};
    cache.colorKnown = false;
    SGGLFlush();
}

void SGGLStateSetCaching(bool enabled) {
    SGGLFlush();
    caching = enabled;
    SGGLStateInvalidate();
}

bool SGGLStateCaching() { return caching; }

void SGGLBlendFunc(GLenum source, GLenum destination) {
    if (caching && cache.source == source && cache.destination == destination) return;
    SGGLFlush();
    setBlend(source, destination);
}

void SGGLSetTexturing(bool enabled) {
    if (caching && cache.texturing == static_cast<int>(enabled)) return;
    SGGLFlush();
    setTexturing(enabled);
}

void SGGLBindTexture(GLuint name) {
    if (caching && cache.textureKnown && cache.texture == name) return;
    SGGLFlush();
    bindTexture(name);
}

void SGGLColor(const float rgba[4]) { std::memcpy(nextColor, rgba, sizeof nextColor); }

void SGGLBeginImmediate() {
    SGGLFlush();
    setColor(nextColor);
}

void SGGLQuad(const float corners[4][2], const float texels[4][2]) {
    if (!batch) batch = std::make_unique<Batch>();
    if (batch->quads == kBatchQuads) SGGLFlush();
    if (batch->quads == 0) {
        batch->state = cache;
        batch->uniformColor = true;
        std::memcpy(batch->color, nextColor, sizeof nextColor);
    } else if (batch->uniformColor && std::memcmp(batch->color, nextColor, sizeof nextColor) != 0) {
        batch->uniformColor = false;
        for (int k = 0; k < 4 * batch->quads; ++k)
            std::memcpy(batch->corners[k].color, batch->color, sizeof batch->color);
    }
    Corner* corner = &batch->corners[4 * batch->quads++];
    for (int k = 0; k < 4; ++k, ++corner) {
        corner->x = corners[k][0];
        corner->y = corners[k][1];
        corner->s = texels[k][0];
        corner->t = texels[k][1];
        if (!batch->uniformColor) std::memcpy(corner->color, nextColor, sizeof nextColor);
    }
}

void SGGLRestoreDefaults() {
    SGGLBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    SGGLSetTexturing(true);
}

// Quads left over from a drawing that a Lua error broke off are dropped: the
// images they showed may be gone.
SGGLDrawingScope::SGGLDrawingScope() {
    if (depth++ > 0) return;
    if (batch) batch->quads = 0;
    SGGLStateInvalidate();
}

SGGLDrawingScope::~SGGLDrawingScope() {
    if (--depth == 0 || !caching) {
        SGGLFlush();
        SGGLRestoreDefaults();
    }
}

SGGLCallout::SGGLCallout() : savedDepth_(depth) {
    SGGLFlush();
    if (depth > 0) SGGLRestoreDefaults();
    depth = 0;
}

SGGLCallout::~SGGLCallout() {
    depth = savedDepth_;
    SGGLStateInvalidate();
}
