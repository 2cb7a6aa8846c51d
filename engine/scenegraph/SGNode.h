#pragma once
// Base of every scene graph node: the dirty flag, the output ports, the parent
// environment, and the two operations that drive a node.
#include <cstdint>

#include "engine/scenegraph/SGObject.h"
#include "engine/scenegraph/SGPort.h"
#include "engine/scenegraph/SGPortLinks.h"

class SGRenderEnvironmentNode;

class SGNode : public SGObject {
public:
    // Recomputes the outputs from the inputs, or draws.
    virtual void compute() {}
    // The port with this ID, or null.
    virtual SGPort* portForID(int32_t) { return nullptr; }

    ~SGNode() override;

    // An input dirties every output of its node when it changes.
    void addOutputPort(SGPort* port, SGPortValueType type);
    void addInputPort(SGPort* port, SGPortValueType type);
    void update() {
        if (dirty) {
            dirty = 0;
            compute();
        }
    }

    uint32_t dirty = 1;
    SGRenderEnvironmentNode* parent = nullptr;
    SGPortList outputPorts;

    // The connections of this node's ports; made on the first one.
    SGPortLinks& links();
    SGPortLinks* existingLinks() const { return links_; }

protected:
    // An input port of this node read while it computes (its dirty flag
    // cleared): an unconnected one has nothing to bring up to date.
    static SGPortValue ownInputValue(SGPort& port) { return port.hasSource() ? port.getValue() : port.value; }

private:
    SGPortLinks* links_ = nullptr;
};
