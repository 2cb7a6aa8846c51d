/*
 * Drives small scene graph nodes through their ports: inputs are set, the output is read, and the
 * value that comes back is checked. Computation happens on that read when an input set through the
 * port has left the node dirty, so the order of writes and reads matters. Nodes are made with new
 * and given back with release.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/scenegraph/nodes/SGSimpleNodes.h"

namespace {

float arithmetic(float x, float y, const char* operation) {
    auto* node = new SGArithmeticNode;
    SGPortValue v{};
    v.number = x;
    node->input1.setValue(v);
    v.number = y;
    node->input2.setValue(v);
    auto* op = new SGString(operation);
    node->operation.setString(op);
    // Drops the creator's reference before the output is read, so the port has to hold its own.
    op->release();
    float result = node->output.getValue().number;
    node->release();
    return result;
}

} // namespace

TEST(ArithmeticNode, Operations) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, y;
        const char* op;
        float result;
    } cases[] = {
        {1, 0, "/", inf}, {5, 3, "%", 2}, {2, 5, "-", -3}, {2, 5, "+", 7},
        {2, 5, "*", 10},  {2, 5, "x", 0}, {2, 5, "", 0},   {2, 5, "+whatever", 7},
    };
    // An unknown or empty operator gives 0, while "+whatever" still adds, 2 + 5 = 7.
    for (const Case& c : cases) EXPECT_EQ(arithmetic(c.x, c.y, c.op), c.result) << c.x << c.op << c.y;
    // NaN is unequal even to itself, so this case cannot sit in the table.
    EXPECT_TRUE(std::isnan(arithmetic(1, 0, "%")));
}

TEST(ArithmeticNode, NewNodeComputesOnceToZero) {
    auto* node = new SGArithmeticNode;
    EXPECT_EQ(node->output.getValue().number, 0.0f);
    EXPECT_EQ(node->dirty, 0u);
    // A quiet change is not seen: the node is clean and does not compute again.
    node->input1.value.number = 4;
    EXPECT_EQ(node->output.getValue().number, 0.0f);
    SGPortValue v{};
    v.number = 3;
    node->input2.setValue(v);
    // The recompute reads both inputs, so the quiet 4 now counts: 4 + 3 = 7.
    EXPECT_EQ(node->output.getValue().number, 7.0f);
    node->release();
}

TEST(ArithmeticNode, ConnectedOperationIsNotFollowed) {
    auto* node = new SGArithmeticNode;
    auto* attribute = new SGAttributeNode(STRING);
    node->operation.connectTo(&attribute->value);
    auto* times = new SGString("*");
    attribute->value.setString(times);
    times->release();
    SGPortValue v{};
    v.number = 3;
    node->input1.setValue(v);
    node->input2.setValue(v);
    // Following the connection would give 3 * 3 = 9.
    EXPECT_EQ(node->output.getValue().number, 6.0f); // still "+"
    node->release();
    attribute->release();
}

TEST(ColorNode, PassesInputsThroughAndStartsWhite) {
    auto* node = new SGColorNode;
    SGPortValue white = node->output.getValue();
    for (float c : white.color) EXPECT_EQ(c, 1.0f);
    // Four different values, so swapped channels would show.
    const float inputs[] = {0.5f, 0.25f, 1.0f, 0.0f};
    SGPort* ports[] = {&node->r, &node->g, &node->b, &node->a};
    for (int i = 0; i < 4; ++i) {
        SGPortValue v{};
        v.number = inputs[i];
        ports[i]->setValue(v);
    }
    SGPortValue color = node->output.getValue();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(color.color[i], inputs[i]);
    node->release();
}

TEST(PortForID, KnownAndUnknownIDs) {
    auto* arithmetic = new SGArithmeticNode;
    EXPECT_EQ(arithmetic->portForID(4), nullptr);
    EXPECT_EQ(arithmetic->portForID(-1), nullptr);
    EXPECT_EQ(arithmetic->portForID(3), &arithmetic->output);
    auto* attribute = new SGAttributeNode(NUMBER);
    auto* clear = new SGClearNode;
    // A node with a single port returns it whatever the ID.
    for (int id : {-5, 0, 99}) {
        EXPECT_EQ(attribute->portForID(id), &attribute->value);
        EXPECT_EQ(clear->portForID(id), &clear->color);
    }
    arithmetic->release();
    attribute->release();
    clear->release();
}
