// Class tables of the node kinds whose nodes live with text: their port IDs
// are fixed, but until those nodes exist `new` gives nil. Each entry moves to
// its node's source file when the node is written.
#include "engine/scenegraph/SGModuleKinds.h"

namespace {

int pendingNode_new(lua_State* L) {
    lua_pushnil(L);
    return 1;
}

const luaL_Reg pendingNodeFunctions[] = {{"new", pendingNode_new}, {nullptr, nullptr}};

const SGConst_reg stringToImageNodeConstants[] = {
    {"image", 0}, {"width", 1}, {"height", 2},    {"text", 3},
    {"font", 4},  {"size", 5},  {"alignment", 6}, {nullptr, 0},
};

} // namespace

const SGKindLib SGStringToImageNodeLib = {pendingNodeFunctions, stringToImageNodeConstants};
