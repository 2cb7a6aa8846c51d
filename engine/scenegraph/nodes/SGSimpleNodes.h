#pragma once
// Value nodes that feed and combine values, and the node that clears the frame.
#include "engine/scenegraph/SGNode.h"

// The graph's source of script-supplied values: one output of any type.
class SGAttributeNode : public SGNode {
public:
    explicit SGAttributeNode(SGPortValueType type);
    SGPort* portForID(int32_t) override { return &value; }

    SGPort value;
};

class SGArithmeticNode : public SGNode {
public:
    enum PortID { input1ID = 0, input2ID = 1, operationID = 2, outputID = 3 };
    SGArithmeticNode();
    void compute() override;
    SGPort* portForID(int32_t id) override;

    SGPort input1;
    SGPort input2;
    SGPort operation;
    SGPort output;
};

class SGColorNode : public SGNode {
public:
    enum PortID { rID = 0, gID = 1, bID = 2, aID = 3, outputID = 4 };
    SGColorNode();
    void compute() override;
    SGPort* portForID(int32_t id) override;

    SGPort r;
    SGPort g;
    SGPort b;
    SGPort a;
    SGPort output;
};

class SGClearNode : public SGNode {
public:
    SGClearNode();
    void compute() override;
    SGPort* portForID(int32_t) override { return &color; }

    SGPort color;
};
