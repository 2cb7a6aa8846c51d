/*
 * Repeats the inherited walk over the children once per copy, shifting the GL matrix between
 * walks; the inherited compute reaches this through the updateChildren override.
 */
#include "engine/scenegraph/nodes/SGReplicatorNode.h"

#include <GL/gl.h>

#include <cmath>

#include "engine/scenegraph/SGGLState.h"
#include "engine/scenegraph/SGModuleKinds.h"

SGReplicatorNode::SGReplicatorNode() {
    addInputPort(&angle, NUMBER);
    addInputPort(&spacing, NUMBER);
    addInputPort(&copies, INTEGER);
    // Without a copies input the children are drawn once, unshifted.
    copies.value.integer = 1;
}

SGPort* SGReplicatorNode::portForID(int32_t id) {
    switch (id) {
    case angleID:
        return &angle;
    case spacingID:
        return &spacing;
    case copiesID:
        return &copies;
    default:
        return nullptr;
    }
}

void SGReplicatorNode::updateChildren() {
    dirty = 0;
    float step = spacing.getValue().number;
    auto radians = static_cast<float>(angle.getValue().number * 0.017453292519943295);
    int32_t count = copies.getValue().integer;
    float dx = std::cos(radians) * step;
    float dy = std::sin(radians) * step;
    // Waiting quads have to go out before the matrix changes, or they would be drawn displaced;
    // the flush inside the loop does the same for each copy.
    SGGLFlush();
    glPushMatrix();
    // Angle 0, spacing 10 and 3 copies draw at offsets 0, 10 and 20. A count of zero or less draws
    // nothing.
    for (int32_t i = 0; i < count; ++i) {
        SGRenderEnvironmentNode::updateChildren();
        SGGLFlush();
        glTranslatef(dx, dy, 0);
    }
    glPopMatrix();
}

namespace {

int replicatorNode_new(lua_State* L) {
    return SGPushNewNode<SGReplicatorNode>(L, "scenegraph.replicatorNodeMT");
}

const luaL_Reg replicatorNodeFunctions[] = {{"new", replicatorNode_new}, {nullptr, nullptr}};

const SGConst_reg replicatorNodeConstants[] = {
    {"angle", SGReplicatorNode::angleID},
    {"spacing", SGReplicatorNode::spacingID},
    {"copies", SGReplicatorNode::copiesID},
    {nullptr, 0},
};

} // namespace

const SGKindLib SGReplicatorNodeLib = {replicatorNodeFunctions, replicatorNodeConstants};
