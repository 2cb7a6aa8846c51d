// Class tables of the node kinds whose nodes live with audio: their
// port IDs are fixed, but until those nodes exist `new` gives nil. Each entry
// moves to its node's source file when the node is written.
#include "engine/scenegraph/SGModuleKinds.h"

namespace {

int pendingNode_new(lua_State* L) {
    lua_pushnil(L);
    return 1;
}

int soundPlayerNode_releaseSource(lua_State*) { return 0; }

const luaL_Reg pendingNodeFunctions[] = {{"new", pendingNode_new}, {nullptr, nullptr}};
const luaL_Reg soundPlayerNodeFunctions[] = {
    {"new", pendingNode_new},
    {"releaseSource", soundPlayerNode_releaseSource},
    {nullptr, nullptr},
};

const SGConst_reg soundListenerNodeConstants[] = {{"x", 0}, {"y", 1}, {"gain", 2}, {nullptr, 0}};
const SGConst_reg soundPlayerNodeConstants[] = {
    {"sound", 0},          {"x", 1},      {"y", 2},       {"dx", 3},       {"dy", 4},
    {"sourceRelative", 5}, {"volume", 6}, {"pitch", 7},   {"loop", 8},     {"trigger", 9},
    {"stop", 10},          {"pause", 11}, {"resume", 12}, {"playing", 13}, {nullptr, 0},
};

} // namespace

const SGKindLib SGSoundListenerNodeLib = {pendingNodeFunctions, soundListenerNodeConstants};
const SGKindLib SGSoundPlayerNodeLib = {soundPlayerNodeFunctions, soundPlayerNodeConstants};
