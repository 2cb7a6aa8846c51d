#include "engine/scenegraph/nodes/SGSpriteNode.h"

#include "engine/scenegraph/SGGLState.h"
#include "engine/scenegraph/SGModuleKinds.h"
#include "engine/scenegraph/nodes/SGRenderEnvironmentNode.h"

SGSpriteNode::SGSpriteNode() {
    addInputPort(&color, COLOR);
    addInputPort(&image, IMAGE);
    addInputPort(&x, NUMBER);
    addInputPort(&y, NUMBER);
    addInputPort(&width, NUMBER);
    addInputPort(&height, NUMBER);
    addInputPort(&angle, NUMBER);
    addInputPort(&blendingMode, INTEGER);
    addInputPort(&horizontalWrapping, INTEGER);
    addInputPort(&verticalWrapping, INTEGER);
    for (float& channel : color.value.color) channel = 1.0f;
}

// The body runs before the members go: the image is released before the
// ports are destroyed.
SGSpriteNode::~SGSpriteNode() {
    if (currentImage) currentImage->release();
}

SGPort* SGSpriteNode::portForID(int32_t id) {
    switch (id) {
    case colorID:
        return &color;
    case imageID:
        return &image;
    case xID:
        return &x;
    case yID:
        return &y;
    case widthID:
        return &width;
    case heightID:
        return &height;
    case angleID:
        return &angle;
    case blendingModeID:
        return &blendingMode;
    case horizontalWrappingID:
        return &horizontalWrapping;
    case verticalWrappingID:
        return &verticalWrapping;
    default:
        return nullptr;
    }
}

void SGSpriteNode::createRenderer() {
    static SGColoredSpriteRenderer colored;
    static SGTexturedSpriteRenderer textured;
    static SGWrapTexturedSpriteRenderer wrapTextured;
    if (!currentImage) {
        renderer = &colored;
    } else if (cachedHorizontalWrap == SGWrapStretch && cachedVerticalWrap == SGWrapStretch) {
        renderer = &textured;
    } else {
        renderer = &wrapTextured;
    }
}

void SGSpriteNode::readInputs() {
    SGPortValue tint = ownInputValue(color);
    for (int i = 0; i < 4; ++i) cachedColor[i] = tint.color[i];
    SGImage* newImage = ownInputValue(image).image;
    cachedX = ownInputValue(x).number;
    cachedY = ownInputValue(y).number;
    cachedWidth = ownInputValue(width).number;
    cachedHeight = ownInputValue(height).number;
    cachedAngle = ownInputValue(angle).number;
    cachedBlendMode = ownInputValue(blendingMode).integer;
    cachedHorizontalWrap = static_cast<SGWrapMode>(ownInputValue(horizontalWrapping).integer);
    cachedVerticalWrap = static_cast<SGWrapMode>(ownInputValue(verticalWrapping).integer);

    SGImage* previousImage = currentImage;
    if (newImage) newImage->retain();
    currentImage = newImage;
    // Waiting quads may show the image; releasing it may delete its texture.
    if (previousImage && previousImage != newImage) SGGLFlush();
    if (previousImage) previousImage->release();
    // Only gaining or losing the image changes the kind of renderer.
    if (!renderer || (previousImage == nullptr) != (newImage == nullptr)) createRenderer();

    cachedColor[3] *= parent ? parent->getOpacity() : 1.0f;
    imagePremultiplied = currentImage ? currentImage->premultiplied : 0;
    if (imagePremultiplied) {
        for (int i = 0; i < 3; ++i) cachedColor[i] *= cachedColor[3];
    }
}

void SGSpriteNode::compute() {
    if (dirty) {
        dirty = 0;
        readInputs();
    }
    // A read through the script can clear the flag before the first draw.
    if (!renderer) createRenderer();
    // The default blend and texturing come back when the drawing scope ends:
    // at the end of the outermost environment, not after each sprite.
    SGGLDrawingScope drawing;
    SGGLColor(cachedColor);
    SGSetBlendMode(cachedBlendMode, imagePremultiplied);
    renderer->drawSprite(currentImage, cachedWidth, cachedHeight, cachedX, cachedY, cachedAngle,
                         cachedHorizontalWrap, cachedVerticalWrap);
}

namespace {

int spriteNode_new(lua_State* L) { return SGPushNewNode<SGSpriteNode>(L, "scenegraph.spriteNodeMT"); }

const luaL_Reg spriteNodeFunctions[] = {{"new", spriteNode_new}, {nullptr, nullptr}};

const SGConst_reg spriteNodeConstants[] = {
    {"color", SGSpriteNode::colorID},
    {"image", SGSpriteNode::imageID},
    {"x", SGSpriteNode::xID},
    {"y", SGSpriteNode::yID},
    {"width", SGSpriteNode::widthID},
    {"height", SGSpriteNode::heightID},
    {"angle", SGSpriteNode::angleID},
    {"blendingMode", SGSpriteNode::blendingModeID},
    {"horizontalWrapping", SGSpriteNode::horizontalWrappingID},
    {"verticalWrapping", SGSpriteNode::verticalWrappingID},
    {nullptr, 0},
};

} // namespace

const SGKindLib SGSpriteNodeLib = {spriteNodeFunctions, spriteNodeConstants};
