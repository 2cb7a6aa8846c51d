#pragma once
// Renders its text into an image each time it computes, and offers the image
// with its width and height, which a sprite node connects to.
#include <string>

#include "engine/scenegraph/SGNode.h"

class SGStringToImageNode : public SGNode {
public:
    enum PortID {
        imageID = 0,
        widthID = 1,
        heightID = 2,
        textID = 3,
        fontID = 4,
        sizeID = 5,
        alignmentID = 6
    };
    SGStringToImageNode();
    void compute() override;
    SGPort* portForID(int32_t id) override;

    SGPort image;
    SGPort width;
    SGPort height;
    SGPort text;
    SGPort font;
    SGPort size;
    SGPort alignment;

private:
    // What the image shows, so that setting the same again draws nothing.
    std::string shownText;
    std::string shownFont;
    float shownSize = 0.0f;
    int32_t shownAlignment = 0;
};
