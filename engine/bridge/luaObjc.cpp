/*
 * Lets Lua scripts call methods on host objects and classes through proxy tables. A proxy holds a
 * userdata box with the pointer, and its metatable turns a missing field into a closure that
 * carries the method name. Calling that closure reads the target from the first argument, finds
 * the method, converts the arguments by type code, invokes it and pushes the result. Counts in the
 * registry record which references the script owns and decide whether a release or autorelease is
 * carried out. Object boxes hold a retain that their __gc gives back; class boxes hold none.
 */
#include "engine/bridge/luaObjc.h"

#include <cctype>
#include <string>
#include <string_view>

#include "engine/bridge/LKHostCall.h"
#include "engine/bridge/TypeCodes.h"
#include "platform/runtime/Invocation.h"
#include "platform/runtime/Number.h"
#include "platform/runtime/String.h"
#include "platform/threading/Log.h"

namespace {

// Which of the two fields a proxy carries tells whether it stands for an object or a class.
const char* const objectField = "luaObjc__object";
const char* const classField = "luaObjc__class";
const char* const gcMetatable = "luaObjc.gc";
const char* const objectMetatable = "luaObjc.object";
const char* const classMetatable = "luaObjc.class";

// Pseudo-indices such as the registry lie at or below LUA_REGISTRYINDEX and do not move with the
// stack, so they pass unchanged.
int absoluteIndex(lua_State* L, int index) {
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// The userdata held in field of the table at index, or none.
void* fieldUserdata(lua_State* L, int index, const char* field) {
    index = absoluteIndex(L, index);
    if (!lua_istable(L, index)) return nullptr;
    lua_pushstring(L, field);
    // A raw read, because an ordinary one would run the proxy's __index for a missing field and
    // get a method closure back.
    lua_rawget(L, index);
    void* box = lua_type(L, -1) == LUA_TUSERDATA ? lua_touserdata(L, -1) : nullptr;
    lua_pop(L, 1);
    return box;
}

const char* textOr(const char* text) { return text ? text : "(null)"; }

// --- References the script owns ------------------------------------------------
// A script may release only what it owns: what alloc, new, copy or mutableCopy (or
// a name of their family) handed it, or what it retained itself; init... carries
// that ownership over to the object it returns. The counts live in the registry,
// keyed by object, so a release with nothing to back it cannot free an object that
// proxies still use.

char ownedReferencesKey;

// What a call does to the script's count: gives adds one for the result, carries moves one from
// target to result, takes removes one from the target.
enum class Ownership { none, gives, carries, takes };

// True when name is word or starts with it followed by no lower-case letter
// ("copyWithZone:", but not "copyright").
bool inFamily(const std::string& name, std::string_view word) {
    if (!name.starts_with(word)) return false;
    return name.size() == word.size() || !std::islower(static_cast<unsigned char>(name[word.size()]));
}

// "initWithName:" carries, but "initialize" does not, since a lower-case letter follows the word.
Ownership ownershipOf(const std::string& selector) {
    for (std::string_view word : {"alloc", "new", "copy", "mutableCopy"}) {
        if (inFamily(selector, word)) return Ownership::gives;
    }
    if (selector == "retain") return Ownership::gives;
    if (inFamily(selector, "init")) return Ownership::carries;
    if (selector == "release" || selector == "autorelease") return Ownership::takes;
    return Ownership::none;
}

// Leaves the table on top, creating it on first use. The address of ownedReferencesKey is the
// registry key, so no string key can clash with it.
void pushOwnedReferences(lua_State* L) {
    lua_pushlightuserdata(L, &ownedReferencesKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, &ownedReferencesKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

int ownedReferences(lua_State* L, lk::Object* object) {
    pushOwnedReferences(L);
    lua_pushlightuserdata(L, object);
    lua_rawget(L, -2);
    // An object without an entry reads as nil, which converts to 0.
    int count = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 2);
    return count;
}

void addOwnedReferences(lua_State* L, lk::Object* object, int change) {
    if (object == nullptr) return;
    int count = ownedReferences(L, object) + change;
    pushOwnedReferences(L);
    lua_pushlightuserdata(L, object);
    if (count > 0) {
        lua_pushinteger(L, count);
    } else {
        // Nil removes the entry, so the table keeps no address whose count has dropped to zero.
        lua_pushnil(L);
    }
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Converts Lua position `position` into argument `index` of the invocation by its type
// code. Returns false for a class argument that cannot be indexed.
bool setArgument(lua_State* L, int position, lk::Invocation& invocation, std::size_t index) {
    switch (invocation.methodSignature().argumentTypeAtIndex(index)[0]) {
    case '@':
        invocation.setObjectArgument(luaObjc_toid(L, position), index);
        break;
    case '#': {
        // A missing argument reads as nil, which cannot be indexed either.
        int type = lua_type(L, position);
        if (type == LUA_TNONE || type == LUA_TNIL || type == LUA_TNUMBER || type == LUA_TBOOLEAN ||
            type == LUA_TFUNCTION)
            return false;
        // Gives a null class for a value that passed the test above but is not a class proxy, such
        // as a string.
        lk::Class* cls = luaObjc_getClass(L, position);
        invocation.setArgument(&cls, index);
        break;
    }
    default:
        LKSetNumericArgument(L, position, invocation, index);
        break; // other types stay zero
    }
    return true;
}

int pushResult(lua_State* L, const lk::Invocation& invocation) {
    switch (invocation.methodSignature().methodReturnType()[0]) {
    case '@':
        luaObjc_pushid(L, invocation.objectReturnValue());
        return 1;
    case '#':
        luaObjc_pushClass(L, dynamic_cast<lk::Class*>(invocation.objectReturnValue()));
        return 1;
    default:
        // A code that is not numeric either, such as that of a method without a result, pushes
        // nothing and the script receives no value.
        return LKPushNumericResult(L, invocation);
    }
}

// Lua names cannot contain a colon, so "setObject_forKey_" stands for "setObject:forKey:". Every
// underscore is replaced, so a selector that has one itself cannot be reached.
std::string selectorName(const char* key) {
    std::string name = textOr(key);
    if (!key) return "";
    for (char& c : name) {
        if (c == '_') c = ':';
    }
    return name;
}

// Every C++ object lives inside this call, so that the indexing error its caller
// raises afterwards skips no destructor. Sets *badClassArgument to the Lua position
// of a class argument that cannot be indexed, without calling the method.
int invokeFromLua(lua_State* L, lk::Object* target, const char* key, bool isClass, int* badClassArgument) {
    lk::Selector selector = lk::Selector::named(selectorName(key));
    std::shared_ptr<const lk::Method> method = target ? target->methodForSelector(selector) : nullptr;
    if (!method) {
        if (isClass) {
            lk::logFormat("luaObjc: class %s has no method called %s",
                          target ? target->description().c_str() : "(null)", textOr(key));
        } else {
            lk::logFormat("luaObjc_object_method_call, %s does not respond to selector: %s",
                          target->description().c_str(),
                          textOr(selector ? selector.name().c_str() : nullptr));
        }
        return 0;
    }
    Ownership ownership = ownershipOf(selector.name());
    // Checked before anything is invoked, so a release the script has no count for never reaches
    // the object.
    if (ownership == Ownership::takes && ownedReferences(L, target) == 0) {
        lk::logFormat("luaObjc: %s of a %s that the script does not own is ignored", selector.name().c_str(),
                      target->className().c_str());
        return 0;
    }
    lk::Invocation invocation(method->signature);
    // The signature also counts the receiver and the selector. A method with one argument reports
    // 3, leaving 1, which sits at index 2; its Lua position is 2 as well, since the proxy is at 1.
    std::size_t arguments = method->signature->numberOfArguments() - 2;
    for (std::size_t i = 0; i < arguments; ++i) {
        int position = static_cast<int>(2 + i);
        if (!setArgument(L, position, invocation, 2 + i)) {
            *badClassArgument = position;
            return 0;
        }
    }
    invocation.setSelector(selector);
    invocation.invokeWithTarget(target);
    lk::Object* result =
        invocation.methodSignature().methodReturnType()[0] == '@' ? invocation.objectReturnValue() : nullptr;
    switch (ownership) {
    case Ownership::gives:
        addOwnedReferences(L, result, 1);
        break;
    case Ownership::carries:
        // After alloc the target has a count of 1. If init returns another object, the target
        // drops to 0 and the new one gets 1; if it returns the same object, the count ends
        // unchanged.
        if (ownedReferences(L, target) > 0) {
            addOwnedReferences(L, target, -1);
            addOwnedReferences(L, result, 1);
        }
        break;
    case Ownership::takes:
        // For an object target the proxy still has its own retain, so giving up the script's
        // reference here does not free it.
        addOwnedReferences(L, target, -1);
        break;
    case Ownership::none:
        break;
    }
    return pushResult(L, invocation);
}

int callFromLua(lua_State* L, lk::Object* target, bool isClass) {
    const char* key = lua_tostring(L, lua_upvalueindex(1));
    int badClassArgument = 0;
    int results = 0;
    if (!LKRunHostCall(L, [&] { results = invokeFromLua(L, target, key, isClass, &badClassArgument); }))
        return lua_error(L);
    // Zero can mean "none" because method arguments start at position 2.
    if (badClassArgument) {
        lua_getfield(L, badClassArgument, classField); // raises Lua's indexing error
        lua_pop(L, 1);
        return 0;
    }
    return results;
}

int objectMethodCall(lua_State* L) {
    lk::Object* object = luaObjc_getid(L, 1);
    if (!object) {
        lk::logFormat("luaObject_object_method_call attempt to call method %s on nil",
                      textOr(lua_tostring(L, lua_upvalueindex(1))));
        return 0;
    }
    return callFromLua(L, object, false);
}

// A proxy without a class passes none on, which invokeFromLua logs as a missing method.
int classMethodCall(lua_State* L) { return callFromLua(L, luaObjc_getClass(L, 1), true); }

// Lua calls this only for fields the proxy table lacks, so a value the script stored there wins.
// It returns a closure for whatever name is asked; whether the method exists shows only when it is
// called.
int objectIndex(lua_State* L) {
    lua_pushstring(L, lua_tostring(L, 2));
    lua_pushcclosure(L, objectMethodCall, 1);
    return 1;
}

int classIndex(lua_State* L) {
    lua_pushstring(L, lua_tostring(L, 2));
    lua_pushcclosure(L, classMethodCall, 1);
    return 1;
}

int collectObject(lua_State* L) {
    auto** box = static_cast<lk::Object**>(lua_touserdata(L, 1));
    // The box is emptied before the release, so a second run on the same box does not release
    // again.
    if (box && *box) {
        lk::Object* object = *box;
        *box = nullptr;
        object->release();
    }
    return 0;
}

int luaObjc_class(lua_State* L) {
    const char* name = lua_tostring(L, 1);
    // Without a name the script still gets a proxy, but one that holds no class.
    luaObjc_pushClass(L, name ? lk::Class::named(name) : nullptr);
    return 1;
}

const luaL_Reg moduleFunctions[] = {
    {"class", luaObjc_class},
    {nullptr, nullptr},
};

void newMetatable(lua_State* L, const char* name, const char* field, lua_CFunction function) {
    // luaL_newmetatable returns the registered table if the name is already known, so opening the
    // module again in the same state reuses it.
    luaL_newmetatable(L, name);
    lua_pushcfunction(L, function);
    lua_setfield(L, -2, field);
    lua_pop(L, 1);
}

void setText(lua_State* L, const char* field, const char* text) {
    lua_pushstring(L, text);
    lua_setfield(L, -2, field);
}

} // namespace

// Compares only the first letter of each code; a null code matches nothing, not even another null.
bool objcTypeMatches(const char* a, const char* b) { return a && b && a[0] == b[0]; }

int luaopen_luaObjc(lua_State* L) {
    registerBridgeClasses();
    newMetatable(L, gcMetatable, "__gc", collectObject);
    newMetatable(L, objectMetatable, "__index", objectIndex);
    newMetatable(L, classMetatable, "__index", classIndex);
    // Leaves the module table on top, where the setText calls fill it in and from where it is
    // returned.
    luaL_openlib(L, "luaObjc", moduleFunctions, 0);
    setText(L, "_DESCRIPTION", "A bridge to objective-C from lua");
    setText(L, "_NAME", "luaObjc");
    setText(L, "_VERSION", "0.1");
    setText(L, "_COPYRIGHT", "Copyright (C) the larkspin authors");
    return 1;
}

// Pushes exactly one value. Each push of an object builds a new proxy, so two proxies for one
// object are different tables to Lua.
void luaObjc_pushid(lua_State* L, lk::Object* object) {
    if (!object) {
        lua_pushnil(L);
    } else if (auto* number = dynamic_cast<lk::Number*>(object)) {
        lua_pushnumber(L, number->floatValue());
    } else if (auto* string = dynamic_cast<lk::String*>(object)) {
        lua_pushlstring(L, string->utf8().data(), string->utf8().size());
    } else {
        lua_newtable(L);
        auto** box = static_cast<lk::Object**>(lua_newuserdata(L, sizeof(lk::Object*)));
        *box = object;
        // The retain is taken before the __gc metatable is attached, so a collection can never
        // release a reference that was not taken.
        object->retain();
        luaL_getmetatable(L, gcMetatable);
        lua_setmetatable(L, -2);
        lua_setfield(L, -2, objectField);
        luaL_getmetatable(L, objectMetatable);
        lua_setmetatable(L, -2);
    }
}

void luaObjc_pushClass(lua_State* L, lk::Class* cls) {
    lua_newtable(L);
    auto** box = static_cast<lk::Class**>(lua_newuserdata(L, sizeof(lk::Class*)));
    *box = cls;
    // The class box gets no __gc metatable, as no retain was taken for it.
    lua_setfield(L, -2, classField);
    luaL_getmetatable(L, classMetatable);
    lua_setmetatable(L, -2);
}

lk::Ref<lk::Object> luaObjc_toid(lua_State* L, int index) {
    switch (lua_type(L, index)) {
    case LUA_TSTRING: {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return lk::String::withUTF8(text, length);
    }
    case LUA_TNUMBER:
        return lk::Number::withFloat(static_cast<float>(lua_tonumber(L, index)));
    case LUA_TTABLE:
        // An object proxy is tried first, then a class proxy; an ordinary table is neither and
        // converts to none, as do booleans and nil.
        if (lk::Object* object = luaObjc_getid(L, index)) return object;
        return luaObjc_getClass(L, index);
    default:
        return nullptr;
    }
}

bool luaObjc_isid(lua_State* L, int index) { return fieldUserdata(L, index, objectField) != nullptr; }

// The pointer is borrowed: the box's retain keeps the object alive only as long as the proxy is,
// so keep a reference to use it longer.
lk::Object* luaObjc_getid(lua_State* L, int index) {
    auto** box = static_cast<lk::Object**>(fieldUserdata(L, index, objectField));
    return box ? *box : nullptr;
}

bool luaObjc_isClass(lua_State* L, int index) { return fieldUserdata(L, index, classField) != nullptr; }

lk::Class* luaObjc_getClass(lua_State* L, int index) {
    auto** box = static_cast<lk::Class**>(fieldUserdata(L, index, classField));
    return box ? *box : nullptr;
}
