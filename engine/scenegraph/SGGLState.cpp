#include "engine/scenegraph/SGGLState.h"

#include <GL/glext.h>

#include <atomic>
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

// A corner of a pending quad: in the model-view space of the batch, or, once a
// turned quad has joined it, in clip space with z.
struct Corner {
    float x, y, z, s, t;
    float color[4];
};

// Quads wait here while the state stays the same, to go to GL in one draw.
// In model-view space each is split into triangles (0, 1, 3) and (1, 2, 3),
// which keeps the pixels of one glBegin(GL_QUADS) per unturned quad (the pixel
// test compares the two); in clip space they go as quads.
constexpr int kBatchQuads = 4096;

struct Batch {
    State state; // in force when the first quad was added
    int quads = 0;
    // While every quad has the same colour, corners leave theirs unwritten and
    // the batch draws without a colour array: much less vertex work for GL.
    bool uniformColor = true;
    float color[4] = {};
    // Corners in clip space, drawn with identity matrices; clipFromModel is
    // the projection times the model-view in force, as GL multiplies them.
    bool clipSpace = false;
    float projection[16] = {};
    float modelView[16] = {};
    float clipFromModel[16] = {};
    GLint matrixMode = GL_MODELVIEW;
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
// Set while the identity matrices of a clip-space draw stay loaded: draws
// that follow, when only a texture, blend or texturing changed, need no
// matrix calls. SGGLFlush puts the pushed matrices back.
thread_local bool identityLoaded = false;
bool caching = true;
std::atomic<void (*)()> beforeDrawing{nullptr};

void makePendingUploads() {
    if (auto uploads = beforeDrawing.load(std::memory_order_relaxed)) uploads();
}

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

// Identity matrices for a batch in clip space, pushed so that the matrices in
// force come back with their very bits.
void loadIdentityMatrices() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void restoreMatrices() {
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(batch->matrixMode));
    identityLoaded = false;
}

// Whether a quad reaches outside the view volume. GL clips every quad of a
// draw that holds such a quad by other arithmetic than it places quads with,
// so the last bits of all of them would differ from their own draws.
bool reachesOutside(const Corner* corner) {
    for (int k = 0; k < 4; ++k, ++corner) {
        if (!(std::fabs(corner->x) < 1 && std::fabs(corner->y) < 1 && std::fabs(corner->z) < 1)) return true;
    }
    return false;
}

// Which of the batch's corner arrays GL has enabled. They stay enabled from
// one draw to the next (each enable or disable costs the driver a new vertex
// set-up) and are all disabled by SGGLFlush, so code outside the drawing
// nodes finds none.
struct EnabledArrays {
    int dimensions = 0; // of the positions; 0 when none are enabled
    bool colors = false;
    bool texels = false;
};
thread_local EnabledArrays enabledArrays;

// The batch's corners as GL's client arrays: positions of `dimensions`
// coordinates, texels when textured (without texturing GL ignores them),
// colours unless all are one (the current colour then serves).
void useCornerArrays(int dimensions, bool textured) {
    const Corner* corners = batch->corners;
    EnabledArrays& enabled = enabledArrays;
    if (enabled.dimensions == 0) glEnableClientState(GL_VERTEX_ARRAY);
    if (enabled.dimensions != dimensions)
        glVertexPointer(dimensions, GL_FLOAT, sizeof(Corner), &corners[0].x);
    enabled.dimensions = dimensions;
    bool colors = !batch->uniformColor;
    if (colors != enabled.colors) {
        if (colors) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_FLOAT, sizeof(Corner), corners[0].color);
        } else {
            glDisableClientState(GL_COLOR_ARRAY);
        }
        enabled.colors = colors;
    }
    if (textured != enabled.texels) {
        if (textured) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, sizeof(Corner), &corners[0].s);
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        enabled.texels = textured;
    }
    // The current colour is undefined after a draw from a colour array.
    if (colors) cache.colorKnown = false;
}

void disableCornerArrays() {
    EnabledArrays& enabled = enabledArrays;
    if (enabled.texels) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (enabled.colors) glDisableClientState(GL_COLOR_ARRAY);
    if (enabled.dimensions != 0) glDisableClientState(GL_VERTEX_ARRAY);
    enabled = EnabledArrays{};
}

// Quads in clip space go to GL as the matrix path sends them: as quads (which
// the driver splits as it splits glBegin(GL_QUADS)), the ones inside the view
// in runs, each one that reaches outside it in a draw of its own.
void drawClipSpaceQuads(bool textured) {
    useCornerArrays(3, textured);
    const Corner* corners = batch->corners;
    int quads = batch->quads;
    int start = 0;
    while (start < quads) {
        int end = start + 1;
        if (!reachesOutside(&corners[4 * start])) {
            while (end < quads && !reachesOutside(&corners[4 * end])) ++end;
        }
        glDrawArrays(GL_QUADS, 4 * start, 4 * (end - start));
        start = end;
    }
}

void drawBatch() {
    makePendingUploads();
    applyBatchState();
    const Corner* corners = batch->corners;
    bool textured = batch->state.texturing != 0;
    if (batch->uniformColor) setColor(batch->color);
    if (batch->clipSpace) {
        if (!identityLoaded) loadIdentityMatrices();
        identityLoaded = true;
        drawClipSpaceQuads(textured);
        return;
    }
    if (batch->quads == 1) {
        glBegin(GL_QUADS);
        for (int k = 0; k < 4; ++k) {
            if (textured) glTexCoord2f(corners[k].s, corners[k].t);
            glVertex2f(corners[k].x, corners[k].y);
        }
        glEnd();
        return;
    }
    useCornerArrays(2, textured);
    glDrawElements(GL_TRIANGLES, 6 * batch->quads, GL_UNSIGNED_SHORT, quadIndices());
}

// Draws the waiting quads before a change of texture, blend or texturing: the
// matrices stay as they are, so the batch stays in clip space.
void drawWaiting() {
    if (!batch) return;
    if (batch->quads > 0) drawBatch();
    batch->quads = 0;
}

} // namespace

void SGGLFlush() {
    drawWaiting();
    if (!batch) return;
    disableCornerArrays();
    if (identityLoaded) restoreMatrices();
    // The matrices may change once the waiting quads are drawn.
    batch->clipSpace = false;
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
    if (identityLoaded) {
        std::memcpy(p, batch->projection, sizeof p);
        std::memcpy(m, batch->modelView, sizeof m);
    } else {
        glGetFloatv(GL_PROJECTION_MATRIX, p);
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
    }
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
    // Code outside the drawing nodes may read what deferred uploads are to write.
    makePendingUploads();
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
    drawWaiting();
    setBlend(source, destination);
}

void SGGLSetTexturing(bool enabled) {
    if (caching && cache.texturing == static_cast<int>(enabled)) return;
    drawWaiting();
    setTexturing(enabled);
}

void SGGLBindTexture(GLuint name) {
    if (caching && cache.textureKnown && cache.texture == name) return;
    drawWaiting();
    bindTexture(name);
}

void SGGLColor(const float rgba[4]) { std::memcpy(nextColor, rgba, sizeof nextColor); }

void SGGLBeginImmediate() {
    SGGLFlush();
    makePendingUploads();
    setColor(nextColor);
}

void SGGLSetBeforeDrawing(void (*makeUploads)()) { beforeDrawing.store(makeUploads); }

namespace {

// The driver's own float arithmetic, replayed step for step: column-major
// matrices; the product of two affine matrices term by term, left to right,
// the fourth row left out; the vertex transform of the fixed-function vertex
// program, x times the first column, then y, z and w times the others added
// in turn. Compiled, as the driver is, without fusing multiplies and adds
// (ISO C++ mode contracts nothing).
void multiplyAffine(float product[16], const float a[16], const float b[16]) {
    float result[16];
    for (int i = 0; i < 3; ++i) {
        const float ai0 = a[i], ai1 = a[4 + i], ai2 = a[8 + i], ai3 = a[12 + i];
        result[i] = ai0 * b[0] + ai1 * b[1] + ai2 * b[2];
        result[4 + i] = ai0 * b[4] + ai1 * b[5] + ai2 * b[6];
        result[8 + i] = ai0 * b[8] + ai1 * b[9] + ai2 * b[10];
        result[12 + i] = ai0 * b[12] + ai1 * b[13] + ai2 * b[14] + ai3;
    }
    result[3] = result[7] = result[11] = 0;
    result[15] = 1;
    std::memcpy(product, result, sizeof result);
}

bool affine(const float m[16]) { return m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1; }

// Clip coordinates of (x, y, 0, 1).
void toClipSpace(const float m[16], float x, float y, Corner* corner) {
    const float z = 0, w = 1;
    float clip[3];
    for (int i = 0; i < 3; ++i) clip[i] = w * m[12 + i] + (z * m[8 + i] + (y * m[4 + i] + x * m[i]));
    corner->x = clip[0];
    corner->y = clip[1];
    corner->z = clip[2];
}

Batch& openBatch() {
    if (!batch) batch = std::make_unique<Batch>();
    if (batch->quads == kBatchQuads) drawWaiting();
    return *batch;
}

// Moves the batch to clip space: the quads waiting in model-view space are
// transformed as GL would have. False, the batch unchanged, when the matrices
// in force are not affine.
bool enterClipSpace(Batch& b) {
    if (b.clipSpace) return true;
    glGetFloatv(GL_PROJECTION_MATRIX, b.projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, b.modelView);
    if (!affine(b.projection) || !affine(b.modelView)) return false;
    // Drawing pushes both matrices; a driver with shallow stacks may have none to spare.
    GLint depth[2], maxDepth[2];
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth[0]);
    glGetIntegerv(GL_MAX_PROJECTION_STACK_DEPTH, &maxDepth[0]);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth[1]);
    glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &maxDepth[1]);
    if (depth[0] >= maxDepth[0] || depth[1] >= maxDepth[1]) return false;
    glGetIntegerv(GL_MATRIX_MODE, &b.matrixMode);
    multiplyAffine(b.clipFromModel, b.projection, b.modelView);
    for (int k = 0; k < 4 * b.quads; ++k)
        toClipSpace(b.clipFromModel, b.corners[k].x, b.corners[k].y, &b.corners[k]);
    b.clipSpace = true;
    return true;
}

void addQuad(Batch& b, const float clipFromModel[16], const float corners[4][2], const float texels[4][2]) {
    if (b.quads == 0) {
        b.state = cache;
        b.uniformColor = true;
        std::memcpy(b.color, nextColor, sizeof nextColor);
    } else if (b.uniformColor && std::memcmp(b.color, nextColor, sizeof nextColor) != 0) {
        b.uniformColor = false;
        for (int k = 0; k < 4 * b.quads; ++k) std::memcpy(b.corners[k].color, b.color, sizeof b.color);
    }
    Corner* corner = &b.corners[4 * b.quads++];
    for (int k = 0; k < 4; ++k, ++corner) {
        if (clipFromModel) {
            toClipSpace(clipFromModel, corners[k][0], corners[k][1], corner);
        } else {
            corner->x = corners[k][0];
            corner->y = corners[k][1];
        }
        corner->s = texels[k][0];
        corner->t = texels[k][1];
        if (!b.uniformColor) std::memcpy(corner->color, nextColor, sizeof nextColor);
    }
}

} // namespace

void SGGLQuad(const float corners[4][2], const float texels[4][2]) {
    Batch& b = openBatch();
    addQuad(b, b.clipSpace ? b.clipFromModel : nullptr, corners, texels);
}

void SGGLModelView::translate(float x, float y) {
    const float z = 0;
    for (int i = 0; i < 4; ++i) m[12 + i] = m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i];
}

void SGGLModelView::rotate(float degrees) {
    // glRotatef leaves the matrix as it is for no angle.
    if (degrees == 0.0f) return;
    auto s = std::sin(static_cast<float>(degrees * M_PI / 180.0));
    auto c = std::cos(static_cast<float>(degrees * M_PI / 180.0));
    float turn[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    multiplyAffine(m, m, turn);
}

bool SGGLCurrentModelView(SGGLModelView* modelView) {
    if (!caching) return false;
    Batch& b = openBatch();
    if (!enterClipSpace(b)) return false;
    std::memcpy(modelView->m, b.modelView, sizeof modelView->m);
    return true;
}

void SGGLTransformedQuad(const SGGLModelView& modelView, const float corners[4][2],
                         const float texels[4][2]) {
    Batch& b = openBatch();
    if (!enterClipSpace(b)) return;
    float clipFromModel[16];
    multiplyAffine(clipFromModel, b.projection, modelView.m);
    addQuad(b, clipFromModel, corners, texels);
}

void SGGLRestoreDefaults() {
    SGGLBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    SGGLSetTexturing(true);
}

// Quads left over from a drawing that a Lua error broke off are dropped: the
// images they showed may be gone.
SGGLDrawingScope::SGGLDrawingScope() {
    if (depth++ > 0) return;
    if (batch) {
        batch->quads = 0;
        // A drawing broken off may have left arrays enabled and matrices pushed.
        disableCornerArrays();
        if (identityLoaded) restoreMatrices();
        batch->clipSpace = false;
    }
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
