#pragma once
// An environment whose content, leaving one side of the wrap area, shows again
// at the opposite side: its children are drawn again shifted by the area's size.
#include "engine/scenegraph/nodes/SGRenderEnvironmentNode.h"

class SGWrapNode : public SGRenderEnvironmentNode {
public:
    enum PortID { xID = 0, yID = 1, wrapXID = 2, wrapYID = 3, wrapWidthID = 4, wrapHeightID = 5 };
    SGWrapNode();
    void updateChildren() override;
    SGPort* portForID(int32_t id) override;

    SGPort x;
    SGPort y;
    SGPort wrapX;
    SGPort wrapY;
    SGPort wrapWidth;
    SGPort wrapHeight;
};
