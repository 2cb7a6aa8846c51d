#pragma once
// The basic drawable: a tinted, optionally textured rectangle around (x, y).
// It draws every time it is computed and re-reads its inputs only when dirty.
#include "engine/scenegraph/SGNode.h"
#include "engine/scenegraph/nodes/SGSpriteRenderer.h"

class SGSpriteNode : public SGNode {
public:
    enum PortID {
        colorID = 0,
        imageID = 1,
        xID = 2,
        yID = 3,
        widthID = 4,
        heightID = 5,
        angleID = 6,
        blendingModeID = 7,
        horizontalWrappingID = 8,
        verticalWrappingID = 9,
    };

    SGSpriteNode();
    ~SGSpriteNode() override;
    void compute() override;
    SGPort* portForID(int32_t id) override;
    void createRenderer();

    SGPort color;
    SGPort image;
    SGPort x;
    SGPort y;
    SGPort width;
    SGPort height;
    SGPort angle;
    SGPort blendingMode;
    SGPort horizontalWrapping;
    SGPort verticalWrapping;

    // One of the shared renderers, which hold no state; null before the first draw.
    SGSpriteRenderer* renderer() const;

    SGImage* currentImage = nullptr;
    float cachedX = 0;
    float cachedY = 0;
    float cachedWidth = 0;
    float cachedHeight = 0;
    float cachedAngle = 0;
    float cachedColor[4] = {1, 1, 1, 1};
    // The modes in a byte each (sprites are many): a value the drawing does
    // not know is kept as one that it treats as it treats them all.
    int8_t cachedBlendMode = SGBlendNormal;
    int8_t cachedHorizontalWrap = SGWrapStretch;
    int8_t cachedVerticalWrap = SGWrapStretch;

private:
    enum class RendererKind : uint8_t { none, colored, textured, wrapTextured };
    RendererKind rendererKind_ = RendererKind::none;

    void readInputs();
};
