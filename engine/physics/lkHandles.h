#pragma once
// Lua handles of the physics module: full userdata holding native pointers,
// told apart by the registry metatable of their class.
#include <box2d/box2d.h>

#include "engine/core/lua.hpp"

class lkContactListener;
class lkContactFilter;
class lkDestructionListener;

namespace lkMetatable {
inline constexpr const char* World = "physics.WorldMT";
inline constexpr const char* BodyDefinition = "physics.BodyDefMT";
inline constexpr const char* Body = "physics.BodyMT";
inline constexpr const char* FixtureDefinition = "physics.FixtureDefMT";
inline constexpr const char* Fixture = "physics.FixtureMT";
inline constexpr const char* PolygonShape = "physics.PolygonShapeMT";
inline constexpr const char* CircleShape = "physics.CircleShapeMT";
} // namespace lkMetatable

// What a World handle holds; the handle owns all of it.
struct lkWorldHandle {
    b2World* world;
    lkContactListener* contactListener;
    lkContactFilter* contactFilter;
    lkDestructionListener* destructionListener;
};

// The userdata at index when its metatable is the registry's metatable, else null.
void* lkHandleAt(lua_State* L, int index, const char* metatable);

// The pointer held by a one-pointer handle at index (null for another kind of value).
template <class T> T* lkPointerAt(lua_State* L, int index, const char* metatable) {
    auto** box = static_cast<T**>(lkHandleAt(L, index, metatable));
    return box ? *box : nullptr;
}

// Pushes a new one-pointer handle without metatable and returns its slot.
template <class T> T** lkPushBareHandle(lua_State* L, T* pointer) {
    auto** box = static_cast<T**>(lua_newuserdata(L, sizeof(T*)));
    *box = pointer;
    return box;
}

// Gives the value on top of the stack the registry metatable.
void lkAttachMetatable(lua_State* L, const char* metatable);

template <class T> void lkPushHandle(lua_State* L, T* pointer, const char* metatable) {
    lkPushBareHandle(L, pointer);
    lkAttachMetatable(L, metatable);
}

// Body and Fixture handles own nothing and many can exist for one object, so each
// is filed under its object (weakly, so the filing keeps no handle alive) and every
// one is made inert when the object goes, whichever way it goes.

// Gives the one-pointer handle on top of the stack the registry metatable and files
// it under the object it points at.
void lkTrackHandle(lua_State* L, const char* metatable);
// Pushes a new tracked handle for pointer.
void lkPushTrackedHandle(lua_State* L, void* pointer, const char* metatable);
// Clears the pointer of every handle filed under pointer and forgets them.
void lkClearHandles(lua_State* L, const void* pointer);
// Clears the handles of the body and of each of its fixtures.
void lkClearBodyHandles(lua_State* L, b2Body* body);
