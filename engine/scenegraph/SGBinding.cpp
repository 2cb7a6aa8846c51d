#include "engine/scenegraph/SGBinding.h"

#include "engine/audio/SGSound.h"
#include "engine/scenegraph/SGAssert.h"
#include "engine/scenegraph/SGNode.h"

namespace {

constexpr const char* kUnit = "engine/scenegraph/scenegraph";

// Class tables chain to the node table through their metatables; a short
// bound keeps a hostile metatable loop from hanging the check.
constexpr int kMaxKindDepth = 8;

enum class HandleKind { None, Object, Node };

// Registry keys, by address, under which each state keeps the two metatables
// that handle checks compare with: a pointer key costs no string hashing.
char standardKey;
char nodeKey;

// Pushes the metatable registered under name, remembered under key the
// first time it exists.
void pushMetatable(lua_State* L, const char* name, void* key) {
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isnil(L, -1)) return;
    lua_pop(L, 1);
    luaL_getmetatable(L, name);
    if (lua_isnil(L, -1)) return;
    lua_pushlightuserdata(L, key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Leaves the stack as it was.
HandleKind handleKind(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(SGObject*))
        return HandleKind::None;
    if (!lua_getmetatable(L, index)) return HandleKind::None;
    HandleKind kind = HandleKind::None;
    pushMetatable(L, SGStandardMT, &standardKey);
    if (lua_rawequal(L, -1, -2)) kind = HandleKind::Object;
    lua_pop(L, 1);
    pushMetatable(L, SGNodeMT, &nodeKey);
    for (int depth = 0; kind == HandleKind::None && depth < kMaxKindDepth; ++depth) {
        if (lua_rawequal(L, -1, -2)) {
            kind = HandleKind::Node;
        } else if (!lua_getmetatable(L, -2)) {
            break;
        } else {
            lua_replace(L, -3);
        }
    }
    lua_pop(L, 2);
    return kind;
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

void storeInRegistry(lua_State* L, const char* name) {
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, name);
    // A module opened again replaces the tables: the checks look them up anew.
    for (void* key : {&standardKey, &nodeKey}) {
        lua_pushlightuserdata(L, key);
        lua_pushnil(L);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
}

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
