#pragma once
// What each node kind contributes to the scenegraph module: the functions of
// its class table (its constructor first) and its port ID constants. Each
// kind's source file defines its entry.
#include "engine/scenegraph/SGBinding.h"
#include "engine/scenegraph/SGPort.h"

struct SGKindLib {
    const luaL_Reg* functions;
    const SGConst_reg* constants;
};

extern const SGKindLib SGRenderEnvironmentNodeLib;
extern const SGKindLib SGAttributeNodeLib;
extern const SGKindLib SGArithmeticNodeLib;
extern const SGKindLib SGAssetLoaderNodeLib;
extern const SGKindLib SGClearNodeLib;
extern const SGKindLib SGColorNodeLib;
extern const SGKindLib SGParticleSystemNodeLib;
extern const SGKindLib SGReplicatorNodeLib;
extern const SGKindLib SGSoundListenerNodeLib;
extern const SGKindLib SGSoundPlayerNodeLib;
extern const SGKindLib SGSpriteNodeLib;
extern const SGKindLib SGStringToImageNodeLib;
extern const SGKindLib SGWrapNodeLib;

// A constructor's type argument: the topmost one, so that both kind.new(t)
// and kind:new(t) work; NIL without arguments.
inline SGPortValueType SGTopmostType(lua_State* L) {
    return static_cast<SGPortValueType>(lua_gettop(L) > 0 ? lua_tointeger(L, -1) : 0);
}

// Constructor body shared by the kinds: a new node handle with the kind's class table.
template <class Node, class... Args> int SGPushNewNode(lua_State* L, const char* registryName, Args... args) {
    pushNode(L, new Node(args...), registryName);
    return 1;
}
