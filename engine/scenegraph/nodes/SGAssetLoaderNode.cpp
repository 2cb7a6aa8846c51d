#include "engine/scenegraph/nodes/SGAssetLoaderNode.h"

#include <cstring>
#include <vector>

#include "engine/core/LKEngineScript.h"
#include "engine/scenegraph/SGBinding.h"
#include "engine/scenegraph/SGGLState.h"
#include "engine/scenegraph/SGModuleKinds.h"

std::set<SGAssetLoaderNode*>& allAssetLoaderNodes() {
    static std::set<SGAssetLoaderNode*> nodes;
    return nodes;
}

SGAssetLoaderNode::SGAssetLoaderNode(SGPortValueType type, lua_State* luaState) : luaState(luaState) {
    allAssetLoaderNodes().insert(this);
    addOutputPort(&asset, type);
    addInputPort(&name, STRING);
    // lua_pushthread answers 1 for the main thread, which lives as long as the state.
    if (luaState && lua_pushthread(luaState) == 0) {
        threadReference = luaL_ref(luaState, LUA_REGISTRYINDEX);
    } else if (luaState) {
        lua_pop(luaState, 1);
    }
}

SGAssetLoaderNode::~SGAssetLoaderNode() {
    allAssetLoaderNodes().erase(this);
    if (threadReference != LUA_NOREF) luaL_unref(luaState, LUA_REGISTRYINDEX, threadReference);
}

SGPort* SGAssetLoaderNode::portForID(int32_t id) {
    switch (id) {
    case assetID:
        return &asset;
    case nameID:
        return &name;
    default:
        return nullptr;
    }
}

void SGAssetLoaderNode::compute() {
    const SGString* assetName = name.getValue().string;
    if (!assetName || assetName->empty()) return;
    const char* method = asset.type == IMAGE   ? LKScript::imageForName
                         : asset.type == SOUND ? LKScript::soundForName
                                               : nullptr;
    if (!method) return;
    lua_State* L = luaState;
    int top = lua_gettop(L);
    lua_getglobal(L, LKScript::AssetManager);
    lua_getfield(L, -1, method);
    lua_pushvalue(L, -2);
    lua_pushstring(L, assetName->c_str());
    // Unprotected: an error in the asset manager propagates to the script call that led here.
    {
        SGGLCallout callout;
        lua_call(L, 2, 1);
    }
    // Only a scene graph handle of the port's kind is taken; anything else keeps the previous asset.
    SGObject* fetched = SGHandleObject(L, -1);
    if (asset.type == IMAGE) {
        if (auto* image = dynamic_cast<SGImage*>(fetched)) asset.primitiveSetImage(image);
    } else if (SGIsSound(fetched)) {
        asset.primitiveSetSound(fetched);
    }
    lua_settop(L, top);
}

namespace {

struct LoaderWalk {
    std::vector<SGAssetLoaderNode*> loaders;
    const char* name;
    std::size_t length;
};

// Run protected: a fetch may raise a Lua error.
int markSelectedLoaders(lua_State* L) {
    const auto& walk = *static_cast<const LoaderWalk*>(lua_touserdata(L, 1));
    for (SGAssetLoaderNode* loader : walk.loaders) {
        if (!walk.name) {
            loader->asset.markAsDirty();
            continue;
        }
        const SGString* current = loader->name.getStringValue().string;
        if (current && current->size() == walk.length &&
            std::memcmp(current->data(), walk.name, walk.length) == 0) {
            loader->asset.markAsDirty();
        }
    }
    return 0;
}

} // namespace

void SGAssetLoaderNode::updateAllAssetLoaders(lua_State* L, const char* name, std::size_t length) {
    int status = 0;
    {
        // Fetching runs script code that may create or destroy loaders, so the
        // walk goes over a held snapshot.
        LoaderWalk walk{{allAssetLoaderNodes().begin(), allAssetLoaderNodes().end()}, name, length};
        for (SGAssetLoaderNode* loader : walk.loaders) loader->retain();
        status = lua_cpcall(L, markSelectedLoaders, &walk);
        for (SGAssetLoaderNode* loader : walk.loaders) loader->release();
    }
    // Raised again only once the snapshot is given back: the error's jump
    // would skip its release and its destructor.
    if (status != 0) lua_error(L);
}

namespace {

int assetLoaderNode_new(lua_State* L) {
    auto type = SGTopmostType(L);
    return SGPushNewNode<SGAssetLoaderNode>(L, "scenegraph.assetLoaderNodeMT", type, L);
}

int assetLoaderNode_updateAll(lua_State* L) {
    std::size_t length = 0;
    const char* name = lua_gettop(L) > 0 && lua_isstring(L, -1) ? lua_tolstring(L, -1, &length) : nullptr;
    SGAssetLoaderNode::updateAllAssetLoaders(L, name, length);
    return 0;
}

const luaL_Reg assetLoaderNodeFunctions[] = {
    {"new", assetLoaderNode_new},
    {"updateAll", assetLoaderNode_updateAll},
    {nullptr, nullptr},
};

const SGConst_reg assetLoaderNodeConstants[] = {
    {"asset", SGAssetLoaderNode::assetID},
    {"name", SGAssetLoaderNode::nameID},
    {nullptr, 0},
};

} // namespace

const SGKindLib SGAssetLoaderNodeLib = {assetLoaderNodeFunctions, assetLoaderNodeConstants};
