#pragma once
// An environment that draws its children several times, each copy one step
// further along a direction.
#include "engine/scenegraph/nodes/SGRenderEnvironmentNode.h"

class SGReplicatorNode : public SGRenderEnvironmentNode {
public:
    enum PortID { angleID = 0, spacingID = 1, copiesID = 2 };
    SGReplicatorNode();
    void updateChildren() override;
    SGPort* portForID(int32_t id) override;

    SGPort angle;
    SGPort spacing;
    SGPort copies;
};
