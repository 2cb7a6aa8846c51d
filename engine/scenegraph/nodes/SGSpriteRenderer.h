#pragma once
// Blend modes shared by the drawing nodes, and the three ways a sprite draws.
#include <cstdint>

#include "engine/scenegraph/SGGLState.h"
#include "engine/scenegraph/SGObject.h"

enum SGBlendMode : int32_t {
    SGBlendNormal = 0,
    SGBlendOpaque = 1,
    SGBlendAdditive = 2,
    SGBlendScreen = 3,
    SGBlendMultiply = 4,
};

enum SGWrapMode : int32_t {
    SGWrapStretch = 0,
    SGWrapFixed = 1,
    SGWrapTile = 2,
};

// glBlendFunc for mode, through the GL state cache; a premultiplied image
// takes GL_ONE as source factor where the mode blends by the source's alpha.
void SGSetBlendMode(int32_t mode, int32_t premultiplied);

// Whether a quad turned by angle has its corners computed on the CPU rather
// than placed by a matrix: a matrix change ends GL's batch of quads, so
// unturned neighbours of equal state then share one batch. Turned quads keep
// the matrix path: batched with corners computed on the CPU (in model-view or
// in clip space, with the matrices' own float operations), a few pixels of a
// frame came out a last bit apart on Mesa's llvmpipe, although every vertex
// reached GL's feedback on the same bits.
bool SGPlacedWithoutMatrix(float angle);

// Where a drawing samples an image: its own texels, or those of a texture of
// its own when they do not land one to one on whole pixels (or the view
// rounds them).
struct SGTexelSource {
    uint32_t texture;
    int32_t s0;
    int32_t t0;
};
inline SGTexelSource SGTexelsOf(const SGImage* image, bool oneToOne) {
    if (!image->inSharedTexture() || (oneToOne && SGGLTexelsLandExactly())) {
        return {image->textureName, image->originX, image->originY};
    }
    return {image->ownTexture(), 0, 0};
}

class SGSpriteRenderer {
public:
    virtual void drawSprite(const SGImage*, float /*width*/, float /*height*/, float /*x*/, float /*y*/,
                            float /*angle*/, SGWrapMode /*horizontalWrap*/, SGWrapMode /*verticalWrap*/) {}
    virtual ~SGSpriteRenderer() = default;
};

// The renderers set the texturing and texture they need and leave them so.
class SGColoredSpriteRenderer : public SGSpriteRenderer {
public:
    void drawSprite(const SGImage* image, float width, float height, float x, float y, float angle,
                    SGWrapMode horizontalWrap, SGWrapMode verticalWrap) override;
};

// Stretches the whole texture over the sprite; snaps the centre down to whole units.
class SGTexturedSpriteRenderer : public SGSpriteRenderer {
public:
    void drawSprite(const SGImage* image, float width, float height, float x, float y, float angle,
                    SGWrapMode horizontalWrap, SGWrapMode verticalWrap) override;
};

// Stretches, centres at natural size (fixed) or tiles from the lower left, per axis.
class SGWrapTexturedSpriteRenderer : public SGSpriteRenderer {
public:
    void drawSprite(const SGImage* image, float width, float height, float x, float y, float angle,
                    SGWrapMode horizontalWrap, SGWrapMode verticalWrap) override;
};
