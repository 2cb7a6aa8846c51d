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

namespace {

SGColoredSpriteRenderer coloredRenderer;
SGTexturedSpriteRenderer texturedRenderer;
SGWrapTexturedSpriteRenderer wrapTexturedRenderer;

// Modes outside the known ones all draw alike: as normal blending, and as a
// wrap mode that is none of stretch, fixed and tile.
constexpr int8_t kOtherWrap = 3;

int8_t blendModeByte(int32_t mode) {
    return static_cast<int8_t>(mode >= SGBlendNormal && mode <= SGBlendMultiply ? mode : SGBlendNormal);
}

int8_t wrapModeByte(int32_t mode) {
    return mode >= SGWrapStretch && mode <= SGWrapTile ? static_cast<int8_t>(mode) : kOtherWrap;
}

} // namespace

void SGSpriteNode::createRenderer() {
    if (!currentImage) {
        rendererKind_ = RendererKind::colored;
    } else if (cachedHorizontalWrap == SGWrapStretch && cachedVerticalWrap == SGWrapStretch) {
        rendererKind_ = RendererKind::textured;
    } else {
        rendererKind_ = RendererKind::wrapTextured;
    }
}

SGSpriteRenderer* SGSpriteNode::renderer() const {
    switch (rendererKind_) {
    case RendererKind::colored:
        return &coloredRenderer;
    case RendererKind::textured:
        return &texturedRenderer;
    case RendererKind::wrapTextured:
        return &wrapTexturedRenderer;
    default:
        return nullptr;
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
    cachedBlendMode = blendModeByte(ownInputValue(blendingMode).integer);
    cachedHorizontalWrap = wrapModeByte(ownInputValue(horizontalWrapping).integer);
    cachedVerticalWrap = wrapModeByte(ownInputValue(verticalWrapping).integer);

    SGImage* previousImage = currentImage;
    if (newImage) newImage->retain();
    currentImage = newImage;
    // Waiting quads may show the image; releasing it may delete its texture.
    if (previousImage && previousImage != newImage) SGGLFlush();
    if (previousImage) previousImage->release();
    // Only gaining or losing the image changes the kind of renderer.
    if (rendererKind_ == RendererKind::none || (previousImage == nullptr) != (newImage == nullptr))
        createRenderer();

    cachedColor[3] *= parent ? parent->getOpacity() : 1.0f;
    if (currentImage && currentImage->premultiplied) {
        for (int i = 0; i < 3; ++i) cachedColor[i] *= cachedColor[3];
    }
}

void SGSpriteNode::compute() {
    if (dirty) {
        dirty = 0;
        readInputs();
    }
    // A read through the script can clear the flag before the first draw.
    if (rendererKind_ == RendererKind::none) createRenderer();
    // The default blend and texturing come back when the drawing scope ends:
    // at the end of the outermost environment, not after each sprite.
    SGGLDrawingScope drawing;
    SGGLColor(cachedColor);
    SGSetBlendMode(cachedBlendMode, currentImage ? currentImage->premultiplied : 0);
    renderer()->drawSprite(currentImage, cachedWidth, cachedHeight, cachedX, cachedY, cachedAngle,
                           static_cast<SGWrapMode>(cachedHorizontalWrap),
                           static_cast<SGWrapMode>(cachedVerticalWrap));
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
