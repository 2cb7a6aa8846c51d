#include "engine/scenegraph/SGBinding.h"

#include "engine/audio/SGSound.h"
#include "engine/scenegraph/SGAssert.h"
#include "engine/scenegraph/SGNode.h"

namespace {

constexpr const char* kUnit = "engine/scenegraph/scenegraph";

enum class HandleKind { None = 0, Object = 1, Node = 2 };

// Registry key, by address, of the table that maps each metatable the module
// gives its handles to the kind of handle: a check is one lookup, and only the
// module's own tables count, whatever a script does to their metatables.
char kindsKey;

void pushKinds(lua_State* L) {
    lua_pushlightuserdata(L, &kindsKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, &kindsKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Records the table on top of the stack as a handle metatable of the kind.
void recordKind(lua_State* L, HandleKind kind) {
    pushKinds(L);
    lua_pushvalue(L, -2);
    lua_pushinteger(L, static_cast<lua_Integer>(kind));
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Leaves the stack as it was.
HandleKind handleKind(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(SGObject*))
        return HandleKind::None;
    if (!lua_getmetatable(L, index)) return HandleKind::None;
    pushKinds(L);
    lua_insert(L, -2);
    lua_rawget(L, -2);
    auto kind = static_cast<HandleKind>(lua_tointeger(L, -1));
    lua_pop(L, 2);
    return kind == HandleKind::Object || kind == HandleKind::Node ? kind : HandleKind::None;
}

} // namespace

const SGConst_reg SGNoConstants[] = {{nullptr, 0}};

void lua_loadFunctions_ext(lua_State* L, const luaL_Reg* list) {
    for (; list->name; ++list) {
        lua_pushcfunction(L, list->func);
        lua_setfield(L, -2, list->name);
    }
}

void lua_loadConstants_ext(lua_State* L, const SGConst_reg* list) {
    for (; list->name; ++list) {
        lua_pushinteger(L, list->value);
        lua_setfield(L, -2, list->name);
    }
}

void addStandardMetamethods(lua_State* L) {
    lua_pushcfunction(L, object_GC);
    lua_setfield(L, -2, "__gc");
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
}

// A module opened again adds its new tables; handles made before keep theirs.
void storeInRegistry(lua_State* L, const char* name) {
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, name);
    recordKind(L, HandleKind::Node);
}

void SGRecordStandardMetatable(lua_State* L) { recordKind(L, HandleKind::Object); }

void pushNode(lua_State* L, SGObject* node, const char* name) {
    auto* block = static_cast<SGObject**>(lua_newuserdata(L, sizeof(SGObject*)));
    *block = node;
    luaL_getmetatable(L, name ? name : SGStandardMT);
    lua_setmetatable(L, -2);
}

void pushObject(lua_State* L, SGObject* object) { pushNode(L, object, nullptr); }

int object_GC(lua_State* L) {
    if (lua_type(L, 1) != LUA_TUSERDATA) return 0;
    auto* block = static_cast<SGObject**>(lua_touserdata(L, 1));
    if (*block) {
        (*block)->release();
        *block = nullptr;
    }
    return 0;
}

SGObject* SGHandleObject(lua_State* L, int index) {
    if (handleKind(L, index) == HandleKind::None) return nullptr;
    return *static_cast<SGObject**>(lua_touserdata(L, index));
}

SGNode* SGCheckNode(lua_State* L, int index) {
    SGNode* node = nullptr;
    if (handleKind(L, index) == HandleKind::Node)
        node = static_cast<SGNode*>(*static_cast<SGObject**>(lua_touserdata(L, index)));
    SG_ASSERT(kUnit, node);
    return node;
}

bool SGIsSound(SGObject* object) { return dynamic_cast<SGSound*>(object) != nullptr; }
