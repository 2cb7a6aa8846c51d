#pragma once
// The container of the scene graph: computes its children in list order, so
// drawing children are drawn back to front, and carries an opacity factor.
#include <vector>

#include "engine/scenegraph/SGNode.h"

class SGRenderEnvironmentNode : public SGNode {
public:
    ~SGRenderEnvironmentNode() override;
    void compute() override;

    virtual void updateChildren();
    virtual void bind() {}
    virtual void unbind() {}

    // Refuses, with a log line, a child that is this environment or holds it.
    bool addNode(SGNode* child);
    void removeNode(SGNode* child);
    void removeAllNodes();
    void setOpacity(float o);
    // This environment's opacity times that of every environment above it.
    float getOpacity() const;

    float opacity = 1.0f;
    std::vector<SGNode*> children;

private:
    bool isWithin(SGNode* node) const;
};
