/*
 * Four small kinds of node live here: one that holds a value, one that does arithmetic, one that
 * packs four numbers into a color and one that clears the frame. Constructors register the ports
 * and store defaults. The arithmetic and color nodes then compute by reading their inputs through
 * getValue and writing into the stored value of their output port, where connected nodes find it.
 * The tables at the end offer a Lua constructor for each kind, and port IDs where a node has more
 * than one port.
 */
#include "engine/scenegraph/nodes/SGSimpleNodes.h"

#include <GL/gl.h>

#include <cmath>

#include "engine/scenegraph/SGModuleKinds.h"

namespace {

SGPortValue numberValue(float number) {
    SGPortValue v{};
    v.number = number;
    return v;
}

} // namespace

SGAttributeNode::SGAttributeNode(SGPortValueType type) { addOutputPort(&value, type); }

SGArithmeticNode::SGArithmeticNode() {
    addOutputPort(&output, NUMBER);
    addInputPort(&input1, NUMBER);
    addInputPort(&input2, NUMBER);
    addInputPort(&operation, STRING);
    // The release below gives up the reference from new. The port has to hold its own, since
    // compute reads this string later.
    auto* plus = new SGString("+");
    operation.setString(plus);
    plus->release();
}

SGPort* SGArithmeticNode::portForID(int32_t id) {
    switch (id) {
    case input1ID:
        return &input1;
    case input2ID:
        return &input2;
    case operationID:
        return &operation;
    case outputID:
        return &output;
    default:
        return nullptr;
    }
}

// The operation is taken as stored: a connection to it is not followed.
void SGArithmeticNode::compute() {
    const SGString* op = operation.value.string;
    float x = input1.getValue().number;
    float y = input2.getValue().number;
    float result = 0.0f;
    // Only the first character decides, so "+5" still adds. A null or empty string becomes '\0'
    // and falls to the default, which leaves the result at 0.
    switch (op && !op->empty() ? (*op)[0] : '\0') {
    case '%':
        // fmod takes the sign of x: -7 and 3 give -1, not 2.
        result = std::fmod(x, y);
        break;
    case '*':
        result = x * y;
        break;
    case '+':
        result = x + y;
        break;
    case '-':
        result = x - y;
        break;
    case '/':
        result = x / y;
        break;
    default:
        break;
    }
    output.value.number = result;
}

SGColorNode::SGColorNode() {
    addOutputPort(&output, COLOR);
    SGPort* inputs[] = {&r, &g, &b, &a};
    for (SGPort* input : inputs) {
        addInputPort(input, NUMBER);
        // Replaces the whole stored value, so a channel that is never set or connected counts as 1
        // and the default color is opaque white.
        input->value = numberValue(1.0f);
    }
}

SGPort* SGColorNode::portForID(int32_t id) {
    switch (id) {
    case rID:
        return &r;
    case gID:
        return &g;
    case bID:
        return &b;
    case aID:
        return &a;
    case outputID:
        return &output;
    default:
        return nullptr;
    }
}

void SGColorNode::compute() {
    output.value.color[0] = r.getValue().number;
    output.value.color[1] = g.getValue().number;
    output.value.color[2] = b.getValue().number;
    output.value.color[3] = a.getValue().number;
}

SGClearNode::SGClearNode() {
    addInputPort(&color, COLOR);
    color.value.color[3] = 1.0f;
}

void SGClearNode::compute() {
    dirty = 0;
    SGPortValue c = color.getValue();
    // glClear fills with the clear color last set, so this call has to come first.
    glClearColor(c.color[0], c.color[1], c.color[2], c.color[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

namespace {

int attributeNode_new(lua_State* L) {
    // The type is read from the Lua stack before the new node is pushed onto it.
    auto type = SGTopmostType(L);
    return SGPushNewNode<SGAttributeNode>(L, SGNodeMT, type);
}

int arithmeticNode_new(lua_State* L) {
    return SGPushNewNode<SGArithmeticNode>(L, "scenegraph.arithmeticNodeMT");
}
int colorNode_new(lua_State* L) { return SGPushNewNode<SGColorNode>(L, "scenegraph.colorNodeMT"); }
int clearNode_new(lua_State* L) { return SGPushNewNode<SGClearNode>(L, SGNodeMT); }

const luaL_Reg attributeNodeFunctions[] = {{"new", attributeNode_new}, {nullptr, nullptr}};
const luaL_Reg arithmeticNodeFunctions[] = {{"new", arithmeticNode_new}, {nullptr, nullptr}};
const luaL_Reg colorNodeFunctions[] = {{"new", colorNode_new}, {nullptr, nullptr}};
const luaL_Reg clearNodeFunctions[] = {{"new", clearNode_new}, {nullptr, nullptr}};

// Scripts name ports by these constants, which must match the cases in portForID. Zero is a real
// ID here, so the null name marks the end of the table, not the number.
const SGConst_reg arithmeticNodeConstants[] = {
    {"input1", SGArithmeticNode::input1ID},
    {"input2", SGArithmeticNode::input2ID},
    {"operation", SGArithmeticNode::operationID},
    {"output", SGArithmeticNode::outputID},
    {nullptr, 0},
};
const SGConst_reg colorNodeConstants[] = {
    {"r", SGColorNode::rID}, {"g", SGColorNode::gID},           {"b", SGColorNode::bID},
    {"a", SGColorNode::aID}, {"output", SGColorNode::outputID}, {nullptr, 0},
};

} // namespace

const SGKindLib SGAttributeNodeLib = {attributeNodeFunctions, SGNoConstants};
const SGKindLib SGArithmeticNodeLib = {arithmeticNodeFunctions, arithmeticNodeConstants};
const SGKindLib SGColorNodeLib = {colorNodeFunctions, colorNodeConstants};
const SGKindLib SGClearNodeLib = {clearNodeFunctions, SGNoConstants};
