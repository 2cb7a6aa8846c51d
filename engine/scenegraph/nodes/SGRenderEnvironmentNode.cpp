#include "engine/scenegraph/nodes/SGRenderEnvironmentNode.h"

#include <algorithm>
#include <atomic>
#include <typeinfo>
#include <unordered_set>

#include "engine/scenegraph/SGAssert.h"
#include "engine/scenegraph/SGGLState.h"
#include "engine/scenegraph/SGModuleKinds.h"
#include "engine/scenegraph/SGStackDepth.h"
#include "engine/scenegraph/nodes/SGParticleSystemNode.h"
#include "engine/scenegraph/nodes/SGReplicatorNode.h"
#include "engine/scenegraph/nodes/SGSpriteNode.h"
#include "engine/scenegraph/nodes/SGWrapNode.h"
#include "platform/threading/Log.h"

SGRenderEnvironmentNode::~SGRenderEnvironmentNode() { removeAllNodes(); }

// Drawing children leave their state for the next child; the defaults come
// back once, when the outermost environment is done.
void SGRenderEnvironmentNode::compute() {
    SGGLDrawingScope drawing;
    bind();
    updateChildren();
    unbind();
}

namespace {

// Kinds that draw only through the state cache (or flush before anything
// else): waiting quads may stay pending across them. Any other child, a clear
// node say, may draw or call GL itself, so the quads go first.
bool drawsThroughCache(const SGNode& node) {
    const std::type_info& kind = typeid(node);
    return kind == typeid(SGSpriteNode) || kind == typeid(SGParticleSystemNode) ||
           kind == typeid(SGRenderEnvironmentNode) || kind == typeid(SGReplicatorNode) ||
           kind == typeid(SGWrapNode);
}

} // namespace

// Children added by a child's computation are reached in the same walk.
// Environments nested deeper than the stack allows are not drawn.
void SGRenderEnvironmentNode::updateChildren() {
    if (SGStackDepth() == SGStackDeep) {
        static std::atomic<bool> reported{false};
        if (!reported.exchange(true)) {
            lk::logLine("scenegraph: environments are nested too deeply; the innermost are not drawn");
        }
        return;
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        SGNode* child = children[i];
        if (!drawsThroughCache(*child)) SGGLFlush();
        child->compute();
    }
}

// Whether node is this environment or has it somewhere among its descendants.
bool SGRenderEnvironmentNode::isWithin(SGNode* node) const {
    std::vector<const SGRenderEnvironmentNode*> pending;
    std::unordered_set<const SGRenderEnvironmentNode*> seen;
    if (auto* environment = dynamic_cast<const SGRenderEnvironmentNode*>(node))
        pending.push_back(environment);
    while (!pending.empty()) {
        const SGRenderEnvironmentNode* environment = pending.back();
        pending.pop_back();
        if (environment == this) return true;
        if (!seen.insert(environment).second) continue;
        for (SGNode* child : environment->children) {
            if (auto* inner = dynamic_cast<const SGRenderEnvironmentNode*>(child)) pending.push_back(inner);
        }
    }
    return false;
}

bool SGRenderEnvironmentNode::addNode(SGNode* child) {
    if (isWithin(child)) {
        lk::logLine("scenegraph: an environment cannot contain itself; node not added");
        return false;
    }
    child->retain();
    child->parent = this;
    children.push_back(child);
    return true;
}

void SGRenderEnvironmentNode::removeNode(SGNode* child) {
    auto found = std::find(children.begin(), children.end(), child);
    if (found == children.end()) return;
    children.erase(found);
    child->parent = nullptr;
    child->release();
}

void SGRenderEnvironmentNode::removeAllNodes() {
    // Releasing may destroy a child whose destructor reaches back here, so the
    // list is emptied before anything is released.
    std::vector<SGNode*> removed;
    removed.swap(children);
    for (SGNode* child : removed) {
        child->parent = nullptr;
        child->release();
    }
}

void SGRenderEnvironmentNode::setOpacity(float o) {
    opacity = o;
    for (SGNode* child : children) child->dirty = 1;
}

float SGRenderEnvironmentNode::getOpacity() const {
    return parent ? opacity * parent->getOpacity() : opacity;
}

namespace {

constexpr const char* kUnit = "engine/scenegraph/scenegraph";

SGRenderEnvironmentNode* checkEnvironment(lua_State* L) {
    auto* environment = dynamic_cast<SGRenderEnvironmentNode*>(SGCheckNode(L, 1));
    SG_ASSERT(kUnit, environment);
    return environment;
}

bool bothUserdata(lua_State* L) { return lua_isuserdata(L, 1) && lua_isuserdata(L, 2); }

int renderEnvironmentNode_new(lua_State* L) {
    return SGPushNewNode<SGRenderEnvironmentNode>(L, "scenegraph.renderEnvironmentNodeMT");
}

int renderEnvironmentNode_addRenderNode(lua_State* L) {
    if (bothUserdata(L)) checkEnvironment(L)->addNode(SGCheckNode(L, 2));
    return 0;
}

int renderEnvironmentNode_removeRenderNode(lua_State* L) {
    if (bothUserdata(L)) checkEnvironment(L)->removeNode(SGCheckNode(L, 2));
    return 0;
}

int renderEnvironmentNode_setOpacity(lua_State* L) {
    if (lua_isuserdata(L, 1)) checkEnvironment(L)->setOpacity(static_cast<float>(lua_tonumber(L, 2)));
    return 0;
}

const luaL_Reg renderEnvironmentNodeFunctions[] = {
    {"new", renderEnvironmentNode_new},
    {"connectPortTo", node_connectPortTo},
    {"addRenderNode", renderEnvironmentNode_addRenderNode},
    {"removeRenderNode", renderEnvironmentNode_removeRenderNode},
    {"setOpacity", renderEnvironmentNode_setOpacity},
    {nullptr, nullptr},
};

} // namespace

const SGKindLib SGRenderEnvironmentNodeLib = {renderEnvironmentNodeFunctions, SGNoConstants};
