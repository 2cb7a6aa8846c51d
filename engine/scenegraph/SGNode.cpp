#include "engine/scenegraph/SGNode.h"

void SGNode::addOutputPort(SGPort* port, SGPortValueType type) {
    port->owner = this;
    port->type = type;
    outputPorts.push_back(port);
}

void SGNode::addInputPort(SGPort* port, SGPortValueType type) {
    port->owner = this;
    port->type = type;
    for (std::size_t i = 0; i < outputPorts.size(); ++i) port->addDestPort(outputPorts[i]);
}
