#include "engine/scenegraph/SGNode.h"

void SGNode::addOutputPort(SGPort* port, SGPortValueType type) {
    port->setOwner(this);
    port->type = type;
    outputPorts.push_back(port);
}

void SGNode::addInputPort(SGPort* port, SGPortValueType type) {
    port->setOwner(this);
    port->type = type;
    for (SGPort* output : outputPorts) port->addDestPort(output);
}
