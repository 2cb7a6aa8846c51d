#include "engine/scenegraph/nodes/SGSpriteRenderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "engine/scenegraph/SGGLState.h"

void SGSetBlendMode(int32_t mode, int32_t premultiplied) {
    // A premultiplied color already contains its alpha. White at alpha 0.5 is stored as 0.5, and
    // GL_SRC_ALPHA would scale it again to 0.25.
    GLenum source = premultiplied ? GL_ONE : GL_SRC_ALPHA;
    switch (mode) {
    case SGBlendOpaque:
        SGGLBlendFunc(GL_ONE, GL_ZERO);
        break;
    case SGBlendAdditive:
        SGGLBlendFunc(source, GL_ONE);
        break;
    case SGBlendScreen:
        // Adds the source to what remains of the target: with a source factor of one, 0.5 over 0.5
        // gives 0.5 + 0.5 * 0.5 = 0.75.
        SGGLBlendFunc(source, GL_ONE_MINUS_SRC_COLOR);
        break;
    case SGBlendMultiply:
        SGGLBlendFunc(GL_ZERO, GL_SRC_COLOR);
        break;
    // Takes SGBlendNormal and also any number that is not a known mode.
    default:
        SGGLBlendFunc(source, GL_ONE_MINUS_SRC_ALPHA);
        break;
    }
}

// The comparison is exact: an angle of 360 looks unturned but still goes through the matrix.
bool SGPlacedWithoutMatrix(float angle) { return angle == 0 && SGGLStateCaching(); }

void SGColoredSpriteRenderer::drawSprite(const SGImage*, float width, float height, float x, float y,
                                         float angle, SGWrapMode, SGWrapMode) {
    SGGLSetTexturing(false);
    float hw = 0.5f * width;
    float hh = 0.5f * height;
    if (SGPlacedWithoutMatrix(angle)) {
        const float corners[4][2] = {{x - hw, y - hh}, {x + hw, y - hh}, {x + hw, y + hh}, {x - hw, y + hh}};
        const float texels[4][2] = {};
        SGGLQuad(corners, texels);
        return;
    }
    SGGLModelView place;
    if (SGGLCurrentModelView(&place)) {
        place.translate(x, y);
        place.rotate(angle);
        const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
        const float texels[4][2] = {};
        SGGLTransformedQuad(place, corners, texels);
        return;
    }
    SGGLBeginImmediate();
    glPushMatrix();
    glTranslatef(x, y, 0);
    glRotatef(angle, 0, 0, 1);
    glBegin(GL_QUADS);
    glVertex3f(-hw, -hh, 0);
    glVertex3f(hw, -hh, 0);
    glVertex3f(hw, hh, 0);
    glVertex3f(-hw, hh, 0);
    glEnd();
    glPopMatrix();
}

void SGTexturedSpriteRenderer::drawSprite(const SGImage* image, float width, float height, float x, float y,
                                          float angle, SGWrapMode, SGWrapMode) {
    SGGLSetTexturing(true);
    bool oneToOne = angle == 0 && width == static_cast<float>(image->width) &&
                    height == static_cast<float>(image->height);
    SGTexelSource source = SGTexelsOf(image, oneToOne);
    SGGLBindTexture(source.texture);
    auto s0 = static_cast<float>(source.s0);
    auto t0 = static_cast<float>(source.t0);
    auto s1 = static_cast<float>(source.s0 + image->width);
    auto t1 = static_cast<float>(source.t0 + image->height);
    if (SGPlacedWithoutMatrix(angle)) {
        float left = std::floor(x) - 0.5f * width;
        float bottom = std::floor(y) - 0.5f * height;
        float right = left + width;
        float top = bottom + height;
        const float corners[4][2] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
        const float texels[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
        SGGLQuad(corners, texels);
        return;
    }
    SGGLModelView place;
    if (SGGLCurrentModelView(&place)) {
        place.translate(std::floor(x), std::floor(y));
        place.rotate(angle);
        place.translate(-0.5f * width, -0.5f * height);
        const float corners[4][2] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
        const float texels[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
        SGGLTransformedQuad(place, corners, texels);
        return;
    }
    SGGLBeginImmediate();
    glPushMatrix();
    glTranslatef(std::floor(x), std::floor(y), 0);
    glRotatef(angle, 0, 0, 1);
    glTranslatef(-0.5f * width, -0.5f * height, 0);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(0, 0);
    glTexCoord2f(s1, t0);
    glVertex2f(width, 0);
    glTexCoord2f(s1, t1);
    glVertex2f(width, height);
    glTexCoord2f(s0, t1);
    glVertex2f(0, height);
    glEnd();
    glPopMatrix();
}

namespace {

// Copies of a tile of size texels that cover extent; none for an empty tile
// or extent (and never a count from an infinite or NaN ratio).
int tileCount(float extent, int32_t size) {
    if (size <= 0 || !(extent > 0)) return 0;
    // Rounds up so that a partial tile covers the rest: 100 units with 32 texels give 3.125, hence
    // 4 copies.
    return static_cast<int>(std::ceil(extent / static_cast<float>(size)));
}

// Geometry of one axis: where the first quad starts, where its texels start,
// and each quad's extent in units and in texels.
struct AxisLayout {
    SGWrapMode mode;
    float extent; // the sprite's width or height
    int32_t size; // the image's width or height in texels
    int32_t half; // size / 2, in integer division

    AxisLayout(SGWrapMode mode, float extent, int32_t size)
        : mode(mode), extent(extent), size(size), half(size / 2) {}

    // Fixed and tiled quads are as many units as texels; a stretch only at natural size.
    bool oneToOne() const { return mode != SGWrapStretch || extent == static_cast<float>(size); }
    int copies() const { return mode == SGWrapTile ? tileCount(extent, size) : 1; }
    float shift() const {
        float halfExtent = 0.5f * extent;
        return mode == SGWrapFixed ? -std::min(static_cast<float>(half), halfExtent) : -halfExtent;
    }
    int32_t texelOrigin() const {
        return mode == SGWrapFixed ? static_cast<int32_t>(std::max(0.0f, half - 0.5f * extent)) : 0;
    }
    float quadExtent(float start) const {
        return mode == SGWrapStretch ? extent : std::min(extent - start, static_cast<float>(size));
    }
    int32_t texelExtent(float start) const {
        return mode == SGWrapStretch
                   ? size
                   : static_cast<int32_t>(std::min(static_cast<float>(size), extent - start));
    }
};

} // namespace

void SGWrapTexturedSpriteRenderer::drawSprite(const SGImage* image, float width, float height, float x,
                                              float y, float angle, SGWrapMode horizontalWrap,
                                              SGWrapMode verticalWrap) {
    SGGLSetTexturing(true);
    AxisLayout horizontal(horizontalWrap, width, image->width);
    AxisLayout vertical(verticalWrap, height, image->height);
    SGTexelSource source = SGTexelsOf(image, angle == 0 && horizontal.oneToOne() && vertical.oneToOne());
    SGGLBindTexture(source.texture);
    int columns = horizontal.copies();
    int rows = vertical.copies();
    SGGLBeginImmediate();
    glPushMatrix();
    glTranslatef(std::floor(x), std::floor(y), 0);
    glRotatef(angle, 0, 0, 1);
    glTranslatef(horizontal.shift(), vertical.shift(), 0);
    int32_t s0 = source.s0 + horizontal.texelOrigin();
    int32_t t0 = source.t0 + vertical.texelOrigin();
    glBegin(GL_QUADS);
    for (int i = 0; i < columns; ++i) {
        float x0 = static_cast<float>(i * image->width);
        float qw = horizontal.quadExtent(x0);
        int32_t sw = horizontal.texelExtent(x0);
        for (int j = 0; j < rows; ++j) {
            float y0 = static_cast<float>(j * image->height);
            float qh = vertical.quadExtent(y0);
            int32_t th = vertical.texelExtent(y0);
            glTexCoord2i(s0, t0);
            glVertex2f(x0, y0);
            glTexCoord2i(s0 + sw, t0);
            glVertex2f(x0 + qw, y0);
            glTexCoord2i(s0 + sw, t0 + th);
            glVertex2f(x0 + qw, y0 + qh);
            glTexCoord2i(s0, t0 + th);
            glVertex2f(x0, y0 + qh);
        }
    }
    glEnd();
    glPopMatrix();
}
