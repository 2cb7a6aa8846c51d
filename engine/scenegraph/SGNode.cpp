#include "engine/scenegraph/SGNode.h"

void SGNode::addOutputPort(SGPort* port, SGPortValueType type) {
    port->setOwner(this);
    port->type = type;
    outputPorts.push_back(port);
}

SGNode::~SGNode() { delete links_; }

SGPortLinks& SGNode::links() {
    if (!links_) links_ = new SGPortLinks;
    return *links_;
}

void SGNode::addInputPort(SGPort* port, SGPortValueType type) {
    port->setOwner(this);
    port->type = type;
    port->setFeedsOwnOutputs();
}
