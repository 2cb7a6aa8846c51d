#include "engine/scenegraph/nodes/SGAssetLoaderNode.h"

#include <cstring>
#include <vector>

#include "engine/LKEngineScript.h"
#include "engine/scenegraph/SGBinding.h"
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
    lua_call(L, 2, 1);
    // Only a scene graph handle of the port's kind is taken; anything else keeps the previous asset.
    SGObject* fetched = SGHandleObject(L, -1);
    if (asset.type == IMAGE) {
        if (auto* image = dynamic_cast<SGImage*>(fetched)) asset.primitiveSetImage(image);
    } else if (SGIsSound(fetched)) {
        asset.primitiveSetSound(fetched);
    }
    lua_settop(L, top);
}

void SGAssetLoaderNode::updateAllAssetLoaders(const char* wanted, std::size_t length) {
    // Fetching runs script code that may create or destroy loaders, so the walk
    // goes over a held snapshot.
    std::vector<SGAssetLoaderNode*> loaders(allAssetLoaderNodes().begin(), allAssetLoaderNodes().end());
    for (SGAssetLoaderNode* loader : loaders) loader->retain();
    for (SGAssetLoaderNode* loader : loaders) {
        if (!wanted) {
            loader->asset.markAsDirty();
            continue;
        }
        const SGString* current = loader->name.getStringValue().string;
        if (current && current->size() == length && std::memcmp(current->data(), wanted, length) == 0) {
            loader->asset.markAsDirty();
        }
    }
    for (SGAssetLoaderNode* loader : loaders) loader->release();
}

namespace {

int assetLoaderNode_new(lua_State* L) {
    auto type = SGTopmostType(L);
    return SGPushNewNode<SGAssetLoaderNode>(L, "scenegraph.assetLoaderNodeMT", type, L);
}

int assetLoaderNode_updateAll(lua_State* L) {
    std::size_t length = 0;
    const char* name = lua_gettop(L) > 0 && lua_isstring(L, -1) ? lua_tolstring(L, -1, &length) : nullptr;
    SGAssetLoaderNode::updateAllAssetLoaders(name, length);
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
