#pragma once
// Offers the image or sound that the engine script's AssetManager has under
// the name on its input; fetches lazily and again when marked.
#include <set>

#include "engine/core/lua.hpp"
#include "engine/scenegraph/SGNode.h"

class SGAssetLoaderNode : public SGNode {
public:
    enum PortID { assetID = 0, nameID = 1 };
    SGAssetLoaderNode(SGPortValueType type, lua_State* luaState);
    ~SGAssetLoaderNode() override;
    void compute() override;
    SGPort* portForID(int32_t id) override;

    // Marks every loader (name null), or those whose name is the given text,
    // so that their next read fetches again. A Lua error of a fetch made on
    // the way is raised in L.
    static void updateAllAssetLoaders(lua_State* L, const char* name, std::size_t length);

    lua_State* luaState;
    SGPort asset;
    SGPort name;

private:
    // Keeps a coroutine that created the loader alive as long as the loader.
    int threadReference = LUA_NOREF;
};

// Every live loader, not counted.
std::set<SGAssetLoaderNode*>& allAssetLoaderNodes();
