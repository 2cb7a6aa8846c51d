/*
 * Draws its children in place and then again, moved by the wrap size, for each axis whose flag is
 * on. updateChildren reads the two flags, lets the base class handle the unshifted pass, and asks
 * wrapOffset in which direction each copy goes. The ports feeding it are set or connected from Lua
 * through portForID, using the ids in the constants table.
 */
#include "engine/scenegraph/nodes/SGWrapNode.h"

#include <GL/gl.h>

#include "engine/scenegraph/SGGLState.h"
#include "engine/scenegraph/SGModuleKinds.h"

SGWrapNode::SGWrapNode() {
    addInputPort(&x, NUMBER);
    addInputPort(&y, NUMBER);
    addInputPort(&wrapX, BOOLEAN);
    addInputPort(&wrapY, BOOLEAN);
    addInputPort(&wrapWidth, NUMBER);
    addInputPort(&wrapHeight, NUMBER);
}

SGPort* SGWrapNode::portForID(int32_t id) {
    switch (id) {
    case xID:
        return &x;
    case yID:
        return &y;
    case wrapXID:
        return &wrapX;
    case wrapYID:
        return &wrapY;
    case wrapWidthID:
        return &wrapWidth;
    case wrapHeightID:
        return &wrapHeight;
    default:
        return nullptr;
    }
}

namespace {

// Content in the lower half of the area repeats above it, otherwise below it.
float wrapOffset(SGPort& size, SGPort& position) {
    float extent = size.getValue().number;
    float at = position.getValue().number;
    // With a size of 480, position 100 gives +480 and 300 gives -480; exactly 240 also gives -480.
    return 0.5 * extent > at ? extent : -extent;
}

} // namespace

void SGWrapNode::updateChildren() {
    dirty = 0;
    bool horizontal = wrapX.getValue().boolean != 0;
    bool vertical = wrapY.getValue().boolean != 0;
    SGRenderEnvironmentNode::updateChildren();
    float ox = 0;
    auto drawShifted = [this](float dx, float dy) {
        // Flushing before and after keeps earlier drawing out of the shift and issues this copy's
        // drawing before the matrix is popped.
        SGGLFlush();
        glPushMatrix();
        glTranslatef(dx, dy, 0);
        SGRenderEnvironmentNode::updateChildren();
        SGGLFlush();
        glPopMatrix();
    };
    if (horizontal) {
        ox = wrapOffset(wrapWidth, x);
        drawShifted(ox, 0);
    }
    if (vertical) {
        float oy = wrapOffset(wrapHeight, y);
        drawShifted(0, oy);
        // Content at a corner crosses two edges, so the diagonally opposite corner needs its own
        // copy.
        if (horizontal) drawShifted(ox, oy);
    }
}

namespace {

int wrapNode_new(lua_State* L) { return SGPushNewNode<SGWrapNode>(L, "scenegraph.wrapNodeMT"); }

const luaL_Reg wrapNodeFunctions[] = {{"new", wrapNode_new}, {nullptr, nullptr}};

const SGConst_reg wrapNodeConstants[] = {
    {"x", SGWrapNode::xID},
    {"y", SGWrapNode::yID},
    {"wrapX", SGWrapNode::wrapXID},
    {"wrapY", SGWrapNode::wrapYID},
    {"wrapWidth", SGWrapNode::wrapWidthID},
    {"wrapHeight", SGWrapNode::wrapHeightID},
    {nullptr, 0},
};

} // namespace

const SGKindLib SGWrapNodeLib = {wrapNodeFunctions, wrapNodeConstants};
