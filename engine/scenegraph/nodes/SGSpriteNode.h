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

    // One of the shared renderers, which hold no state.
    SGSpriteRenderer* renderer = nullptr;
    SGImage* currentImage = nullptr;
    int32_t imagePremultiplied = 0;
    float cachedX = 0;
    float cachedY = 0;
    float cachedWidth = 0;
    float cachedHeight = 0;
    float cachedAngle = 0;
    float cachedColor[4] = {1, 1, 1, 1};
    int32_t cachedBlendMode = 0;
    SGWrapMode cachedHorizontalWrap = SGWrapStretch;
    SGWrapMode cachedVerticalWrap = SGWrapStretch;

private:
    void readInputs();
};
