// The physics Lua module: Box2D worlds, bodies, fixtures and shapes for the
// engine script, in pixels (Box2D works in metres at 50 pixels per metre).
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/LKModules.h"
#include "engine/physics/b2Exception.h"
#include "engine/physics/lkContactFilter.h"
#include "engine/physics/lkContactListener.h"
#include "engine/physics/lkDestructionListener.h"
#include "engine/physics/lkHandles.h"
#include "engine/physics/lkUserData.h"
#include "engine/physics/lkWorldLock.h"

namespace {

// The two factors are reciprocal: 100 pixels become 2 metres on the way in, and 2 metres become
// 100 pixels on the way out.
constexpr float metresPerPixel = 0.02f;
constexpr float pixelsPerMetre = 50.0f;
// The thinnest half-extent setAsBox makes: half a pixel.
constexpr float minimumBoxHalfExtent = 0.01f;

// A polygon shape that remembers whether addVertex has put in vertices that
// Box2D has not yet turned into a convex polygon with normals and centroid.
struct lkPolygonShape : b2PolygonShape {
    // Set by addVertex and cleared by setAsBox; completedShape reads it to decide whether the
    // polygon must be rebuilt.
    bool hasLooseVertices = false;
};

// Arguments are read at fixed positions counted from the top of the stack:
// the first of count arguments is at this index (below 1 when fewer were passed).
int firstArgument(lua_State* L, int count) { return lua_gettop(L) - count + 1; }

// A missing argument reads as 0, and so does a value that Lua cannot convert to a number.
float numberAt(lua_State* L, int index) {
    return index >= 1 ? static_cast<float>(lua_tonumber(L, index)) : 0.0f;
}

// Truncates toward zero; values out of range saturate and NaN reads as 0.
int32_t integerAt(lua_State* L, int index) {
    float value = numberAt(L, index);
    if (std::isnan(value)) return 0;
    // As a float this limit is 2147483648, so every value that passes both range tests fits the
    // cast below, which would be undefined outside the range.
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Follows Lua's idea of truth: nil, false and a missing argument are false, while the number 0 is
// true.
bool flagAt(lua_State* L, int index) { return index >= 1 && lua_toboolean(L, index) != 0; }

// Reads x at index and y right after it; the arguments 100 and 50 give the vector (2, 1).
b2Vec2 pixelsToMetresAt(lua_State* L, int index) {
    return b2Vec2(numberAt(L, index) * metresPerPixel, numberAt(L, index + 1) * metresPerPixel);
}

// The result is the count of values pushed, which a caller can return to Lua as it is.
int pushPair(lua_State* L, float x, float y) {
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 2;
}

// Runs Box2D work that may assert. A failed assertion is reported and false returned.
template <class Work> bool guarded(Work&& work) {
    // Nothing is rolled back here: callers restore their own state when they get false. Exceptions
    // of other types pass through.
    try {
        work();
        return true;
    } catch (const b2Exception& failure) {
        failure.Report();
        return false;
    }
}

// The cast holds because world_new gives each world an lkContactListener.
lkContactListener* contactListenerOf(b2World* world) {
    return static_cast<lkContactListener*>(world->GetContactManager().m_contactListener);
}

// Box2D locks a world only while it steps. A handler run from inside a destroy
// call must be held to the same rule, or it could free what Box2D is walking.
void refuseInsideHandler(b2World* world) {
    if (world->IsLocked()) return; // Box2D refuses by itself, with its own report
    // Fails by throwing, so this function has to be called from inside guarded.
    b2Assert(contactListenerOf(world)->isCallingHandler() == false);
}

// Null also covers a handle that world_gc has already emptied, so callers need a single test.
lkWorldHandle* worldAt(lua_State* L, int index) {
    auto* handle = static_cast<lkWorldHandle*>(lkHandleAt(L, index, lkMetatable::World));
    return handle && handle->world ? handle : nullptr;
}
b2BodyDef* bodyDefinitionAt(lua_State* L, int index) {
    return lkPointerAt<b2BodyDef>(L, index, lkMetatable::BodyDefinition);
}
b2Body* bodyAt(lua_State* L, int index) { return lkPointerAt<b2Body>(L, index, lkMetatable::Body); }
b2FixtureDef* fixtureDefinitionAt(lua_State* L, int index) {
    return lkPointerAt<b2FixtureDef>(L, index, lkMetatable::FixtureDefinition);
}
b2Fixture* fixtureAt(lua_State* L, int index) {
    return lkPointerAt<b2Fixture>(L, index, lkMetatable::Fixture);
}
// The slot holds a b2Shape pointer, so it is read as that type and then cast down.
// polygonShape_new fills these slots with an lkPolygonShape.
lkPolygonShape* polygonShapeAt(lua_State* L, int index) {
    return static_cast<lkPolygonShape*>(lkPointerAt<b2Shape>(L, index, lkMetatable::PolygonShape));
}
// Accepts either kind of shape handle; null means that neither metatable matched or the handle is
// empty.
b2Shape* shapeAt(lua_State* L, int index) {
    b2Shape* shape = lkPointerAt<b2Shape>(L, index, lkMetatable::PolygonShape);
    return shape ? shape : lkPointerAt<b2Shape>(L, index, lkMetatable::CircleShape);
}

// Relies on bodyDefinition_new having put a record into the definition's user data.
lkActorUserData* actorRecordOf(b2BodyDef* definition) {
    return reinterpret_cast<lkActorUserData*>(definition->userData.pointer);
}
lkFixtureUserData* fixtureRecordOf(b2FixtureDef* definition) {
    return reinterpret_cast<lkFixtureUserData*>(definition->userData.pointer);
}

// --- World -----------------------------------------------------------------

int world_new(lua_State* L) {
    // Counting from the top lets World.new and World:new read the same values. World:new(0, 500,
    // true) has four arguments, so reading starts at the second and gravity becomes (0, 10).
    int at = firstArgument(L, 3);
    b2Vec2 gravity = pixelsToMetresAt(L, at);
    bool allowSleeping = flagAt(L, at + 2);
    // Allocated before the native objects, because lua_newuserdata can raise an error and would
    // strand them. Until the metatable is attached, world_gc cannot run on the half-built handle.
    auto* handle = static_cast<lkWorldHandle*>(lua_newuserdata(L, sizeof(lkWorldHandle)));
    *handle = lkWorldHandle{nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<b2World> world;
    bool made = guarded([&] {
        world = std::make_unique<b2World>(gravity);
        world->SetAllowSleeping(allowSleeping);
    });
    if (!made) {
        lua_pop(L, 1);
        return 0;
    }
    handle->contactListener = new lkContactListener(L);
    handle->contactFilter = new lkContactFilter;
    handle->destructionListener = new lkDestructionListener;
    world->SetContactListener(handle->contactListener);
    world->SetContactFilter(handle->contactFilter);
    world->SetDestructionListener(handle->destructionListener);
    // The handle owns the world from here on, and world_gc frees it.
    handle->world = world.release();
    lkAttachMetatable(L, lkMetatable::World);
    return 1;
}

// Records and script handles go first, while the body list can still be walked, then the world,
// and last the listeners and the filter it points to. Each pointer is nulled, so a second call
// finds nothing to free.
int world_gc(lua_State* L) {
    auto* handle = static_cast<lkWorldHandle*>(lua_touserdata(L, 1));
    if (handle == nullptr) return 0;
    if (handle->world) {
        // Deleting a world tells no listener about its bodies and fixtures.
        for (b2Body* body = handle->world->GetBodyList(); body; body = body->GetNext()) {
            lkReleaseBodyRecords(body);
            lkClearBodyHandles(L, body);
        }
        delete handle->world;
        handle->world = nullptr;
    }
    delete handle->contactListener;
    handle->contactListener = nullptr;
    delete handle->contactFilter;
    handle->contactFilter = nullptr;
    delete handle->destructionListener;
    handle->destructionListener = nullptr;
    return 0;
}

// Builds the body from copies of the definition and its record, and returns a tracked handle.
// Wrong arguments or a failed assertion return nothing.
int world_createBody(lua_State* L) {
    int at = firstArgument(L, 2);
    lkWorldHandle* world = worldAt(L, at);
    b2BodyDef* definition = bodyDefinitionAt(L, at + 1);
    if (!world || !definition) return 0;
    // The empty handle comes first: if its allocation raises an error, there is no record or body
    // to lose yet.
    b2Body** box = lkPushBareHandle<b2Body>(L, nullptr);
    // Each body owns a copy, so one definition can make many bodies.
    auto record = std::make_unique<lkActorUserData>(*actorRecordOf(definition));
    b2BodyDef bodyDefinition = *definition;
    // Without this swap the body would share the definition's record, which bodyDefinition_gc
    // deletes.
    bodyDefinition.userData.pointer = reinterpret_cast<uintptr_t>(record.get());
    bool made = guarded([&] {
        refuseInsideHandler(world->world);
        *box = world->world->CreateBody(&bodyDefinition);
    });
    if (!made) {
        lua_pop(L, 1);
        return 0;
    }
    // The body holds the record now. Until this line a failed creation leaves it to the unique_ptr
    // to delete.
    record.release();
    // Has to wait until the handle holds the body, since lkTrackHandle files it under the address
    // it finds there.
    lkTrackHandle(L, lkMetatable::Body);
    return 1;
}

int world_destroyBody(lua_State* L) {
    int at = firstArgument(L, 2);
    lkWorldHandle* world = worldAt(L, at);
    b2Body* body = bodyAt(L, at + 1);
    if (!world || !body) return 0;
    lkActorUserData* record = lkActorRecord(body);
    // While Box2D destroys the body, a contact handler that asks for its actorID gets -1.
    lkSetActorRecord(body, nullptr);
    // Destroying a body ends its contacts, which can call script handlers, and those should run on
    // the calling thread.
    world->contactListener->setLuaState(L);
    // Handles to the fixtures can still be made inside the call (by the contact
    // handlers), so they are cleared once the fixtures are gone.
    std::vector<b2Fixture*> fixtures;
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
        fixtures.push_back(fixture);
    }
    bool destroyed = guarded([&] {
        // A body of another world is refused before Box2D unlinks anything.
        b2Assert(body->GetWorld() == world->world);
        refuseInsideHandler(world->world);
        world->world->DestroyBody(body);
    });
    if (!destroyed) {
        // A refused call leaves the body in use, so it gets its record back.
        lkSetActorRecord(body, record);
        return 0;
    }
    // The destruction listener has already freed the fixtures' records, so only the actor record
    // is left. The addresses collected above now serve as lookup keys and are not dereferenced.
    delete record;
    for (b2Fixture* fixture : fixtures) lkClearHandles(L, fixture);
    lkClearHandles(L, body);
    return 0;
}

int world_step(lua_State* L) {
    int at = firstArgument(L, 4);
    lkWorldHandle* world = worldAt(L, at);
    if (!world) return 0;
    float timeStep = numberAt(L, at + 1);
    int32_t velocityIterations = integerAt(L, at + 2);
    int32_t positionIterations = integerAt(L, at + 3);
    // Handlers run on the thread that called step, which may be a different coroutine from the one
    // that made the world.
    world->contactListener->setLuaState(L);
    guarded([&] {
        // A step from inside a contact handler would run inside the current one.
        b2Assert(world->world->IsLocked() == false && world->contactListener->isCallingHandler() == false);
        try {
            world->world->Step(timeStep, velocityIterations, positionIterations);
        } catch (const b2Exception&) {
            // Reached only when Step itself throws. The test above lies outside this try, so a
            // refused nested step does not unlock the one still running. Rethrowing lets guarded
            // report the failure.
            lkUnlockWorld(*world->world);
            throw;
        }
    });
    return 0;
}

// Acceleration scales like a length: 490.5 pixels per second squared become 9.81 metres per second
// squared.
int world_setGravity(lua_State* L) {
    int at = firstArgument(L, 3);
    lkWorldHandle* world = worldAt(L, at);
    if (world) world->world->SetGravity(pixelsToMetresAt(L, at + 1));
    return 0;
}

// --- BodyDefinition ----------------------------------------------------------

int bodyDefinition_new(lua_State* L) {
    // The metatable is attached last, so bodyDefinition_gc runs only on a handle whose definition
    // and record are both in place.
    b2BodyDef** box = lkPushBareHandle<b2BodyDef>(L, nullptr);
    *box = new b2BodyDef;
    (*box)->userData.pointer = reinterpret_cast<uintptr_t>(new lkActorUserData);
    lkAttachMetatable(L, lkMetatable::BodyDefinition);
    return 1;
}

// The definition keeps its record: bodies are given copies of it.
int bodyDefinition_gc(lua_State* L) {
    auto** box = static_cast<b2BodyDef**>(lua_touserdata(L, 1));
    if (box == nullptr || *box == nullptr) return 0;
    // Goes before the definition, because the record's address is read from it.
    delete actorRecordOf(*box);
    delete *box;
    *box = nullptr;
    return 0;
}

int bodyDefinition_setType(lua_State* L) {
    int at = firstArgument(L, 2);
    b2BodyDef* definition = bodyDefinitionAt(L, at);
    if (!definition) return 0;
    // Any other number leaves the type as it was. Fractions are cut off, so 1.9 selects kinematic.
    switch (integerAt(L, at + 1)) {
    case 0:
        definition->type = b2_staticBody;
        break;
    case 1:
        definition->type = b2_kinematicBody;
        break;
    case 2:
        definition->type = b2_dynamicBody;
        break;
    default:
        break;
    }
    return 0;
}

// Like the other setters of a definition, this affects only bodies created afterwards, since
// world_createBody copies the values at that moment.
int bodyDefinition_setPosition(lua_State* L) {
    int at = firstArgument(L, 3);
    if (b2BodyDef* definition = bodyDefinitionAt(L, at)) definition->position = pixelsToMetresAt(L, at + 1);
    return 0;
}

// In radians, so no pixel factor applies.
int bodyDefinition_setAngle(lua_State* L) {
    int at = firstArgument(L, 2);
    if (b2BodyDef* definition = bodyDefinitionAt(L, at)) definition->angle = numberAt(L, at + 1);
    return 0;
}

int bodyDefinition_setFixedRotation(lua_State* L) {
    int at = firstArgument(L, 2);
    if (b2BodyDef* definition = bodyDefinitionAt(L, at)) definition->fixedRotation = flagAt(L, at + 1);
    return 0;
}

// Stored in the definition's record, from which each new body gets its own copy.
int bodyDefinition_setActorID(lua_State* L) {
    int at = firstArgument(L, 2);
    if (b2BodyDef* definition = bodyDefinitionAt(L, at))
        actorRecordOf(definition)->actorID = integerAt(L, at + 1);
    return 0;
}

// Each call appends one category, and bodies created later receive the whole list.
int bodyDefinition_addCollisionCategory(lua_State* L) {
    int at = firstArgument(L, 2);
    if (b2BodyDef* definition = bodyDefinitionAt(L, at)) {
        actorRecordOf(definition)->addCollisionCategory(integerAt(L, at + 1));
    }
    return 0;
}

// --- Body --------------------------------------------------------------------

// The shape Box2D is given: a polygon from addVertex is completed first, on a
// copy, and one with fewer than three usable vertices is refused by Set.
const b2Shape* completedShape(const b2Shape* shape, b2PolygonShape& completed) {
    // The shape is null when setShape was never called on the definition; the failed assertion
    // then stops the creation.
    b2Assert(shape != nullptr);
    if (shape->GetType() != b2Shape::e_polygon) return shape;
    const auto* polygon = static_cast<const lkPolygonShape*>(shape);
    // A polygon without loose vertices, such as a box, is used directly. One filled by addVertex,
    // or with no vertices at all, goes through Set.
    if (!polygon->hasLooseVertices && polygon->m_count >= 3) return shape;
    completed.Set(polygon->m_vertices, polygon->m_count);
    // Carries the original's radius over, so the copy differs only in its computed geometry.
    completed.m_radius = polygon->m_radius;
    return &completed;
}

// Undoes a fixture that Box2D linked into the body before an assertion stopped it.
void removeFixtureWithRecord(b2Body* body, const lkFixtureUserData* record) {
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
        // The record's address identifies the fixture, because CreateFixture threw before
        // returning a pointer. If the fixture was never linked, the loop ends without a match.
        if (lkFixtureRecord(fixture) == record) {
            // The caller's unique_ptr still owns the record, so the fixture only lets go of it.
            lkSetFixtureRecord(fixture, nullptr);
            body->DestroyFixture(fixture);
            return;
        }
    }
}

// Works like world_createBody: empty handle first, then copies, then creation under guard, and
// tracking last.
int body_createFixture(lua_State* L) {
    int at = firstArgument(L, 2);
    b2Body* body = bodyAt(L, at);
    b2FixtureDef* definition = fixtureDefinitionAt(L, at + 1);
    if (!body || !definition) return 0;
    b2Fixture** box = lkPushBareHandle<b2Fixture>(L, nullptr);
    // Each fixture owns a copy, so one definition can make many fixtures.
    auto record = std::make_unique<lkFixtureUserData>(*fixtureRecordOf(definition));
    b2FixtureDef fixtureDefinition = *definition;
    fixtureDefinition.userData.pointer = reinterpret_cast<uintptr_t>(record.get());
    // A local is enough, because Box2D clones the shape while it creates the fixture.
    b2PolygonShape completed;
    bool made = guarded([&] {
        refuseInsideHandler(body->GetWorld());
        fixtureDefinition.shape = completedShape(definition->shape, completed);
        try {
            *box = body->CreateFixture(&fixtureDefinition);
        } catch (const b2Exception&) {
            // Must happen before the unique_ptr deletes the record, or a linked fixture would be
            // left pointing at freed memory.
            removeFixtureWithRecord(body, record.get());
            throw;
        }
    });
    if (!made) {
        lua_pop(L, 1);
        return 0;
    }
    // Ownership passes to the fixture: destroying it, its body or its world frees the record.
    record.release();
    lkTrackHandle(L, lkMetatable::Fixture);
    return 1;
}

// Detaches the record, destroys the fixture, then deletes the record and empties the handles.
// Box2D tells the destruction listener only about fixtures that go with their body, so the record
// is deleted here.
int body_destroyFixture(lua_State* L) {
    int at = firstArgument(L, 2);
    b2Body* body = bodyAt(L, at);
    b2Fixture* fixture = fixtureAt(L, at + 1);
    if (!body || !fixture) return 0;
    lkFixtureUserData* record = lkFixtureRecord(fixture);
    // An end handler called during the destruction reads fixtureID -1. EndContact still finds the
    // pair, as it searches by address and not by record.
    lkSetFixtureRecord(fixture, nullptr);
    contactListenerOf(body->GetWorld())->setLuaState(L);
    bool destroyed = guarded([&] {
        refuseInsideHandler(body->GetWorld());
        // Box2D asserts that the fixture belongs to this body; when it does not, the record is put
        // back below.
        body->DestroyFixture(fixture);
    });
    if (!destroyed) {
        lkSetFixtureRecord(fixture, record);
        return 0;
    }
    delete record;
    lkClearHandles(L, fixture);
    return 0;
}

// Putting a body to sleep also makes Box2D clear its velocities and forces.
int body_setAwake(lua_State* L) {
    int at = firstArgument(L, 2);
    if (b2Body* body = bodyAt(L, at)) body->SetAwake(flagAt(L, at + 1));
    return 0;
}

// Returns x and y in pixels, or nothing when the handle is empty, as it is once the body has been
// destroyed.
int body_position(lua_State* L) {
    b2Body* body = bodyAt(L, firstArgument(L, 1));
    if (!body) return 0;
    const b2Vec2& position = body->GetPosition();
    return pushPair(L, position.x * pixelsPerMetre, position.y * pixelsPerMetre);
}

int body_setPositionAndAngle(lua_State* L) {
    int at = firstArgument(L, 4);
    b2Body* body = bodyAt(L, at);
    if (!body) return 0;
    b2Vec2 position = pixelsToMetresAt(L, at + 1);
    float angle = numberAt(L, at + 3);
    // SetTransform asserts that the world is not stepping. A handler called during a step
    // therefore gets a printed report, and the body stays where it is.
    guarded([&] { body->SetTransform(position, angle); });
    return 0;
}

int body_angle(lua_State* L) {
    b2Body* body = bodyAt(L, firstArgument(L, 1));
    if (!body) return 0;
    lua_pushnumber(L, body->GetAngle());
    return 1;
}

// In pixels per second: 250 along x becomes 5 metres per second. Box2D ignores this for static
// bodies and wakes the others when the velocity is not zero.
int body_setLinearVelocity(lua_State* L) {
    int at = firstArgument(L, 3);
    if (b2Body* body = bodyAt(L, at)) body->SetLinearVelocity(pixelsToMetresAt(L, at + 1));
    return 0;
}

// Undoes the setter's scaling, so 5 metres per second read back as 250.
int body_linearVelocity(lua_State* L) {
    b2Body* body = bodyAt(L, firstArgument(L, 1));
    if (!body) return 0;
    const b2Vec2& velocity = body->GetLinearVelocity();
    return pushPair(L, velocity.x * pixelsPerMetre, velocity.y * pixelsPerMetre);
}

// Radians per second, passed on unscaled.
int body_setAngularVelocity(lua_State* L) {
    int at = firstArgument(L, 2);
    if (b2Body* body = bodyAt(L, at)) body->SetAngularVelocity(numberAt(L, at + 1));
    return 0;
}

int body_angularVelocity(lua_State* L) {
    b2Body* body = bodyAt(L, firstArgument(L, 1));
    if (!body) return 0;
    lua_pushnumber(L, body->GetAngularVelocity());
    return 1;
}

int body_setAngularDamping(lua_State* L) {
    int at = firstArgument(L, 2);
    if (b2Body* body = bodyAt(L, at)) body->SetAngularDamping(numberAt(L, at + 1));
    return 0;
}

int body_angularDamping(lua_State* L) {
    b2Body* body = bodyAt(L, firstArgument(L, 1));
    if (!body) return 0;
    lua_pushnumber(L, body->GetAngularDamping());
    return 1;
}

// Computed by Box2D from density and area in square metres. A dynamic body with one setAsBox(50,
// 50) fixture of density 1 has mass 4, since the box measures 2 by 2 metres.
int body_mass(lua_State* L) {
    b2Body* body = bodyAt(L, firstArgument(L, 1));
    if (!body) return 0;
    lua_pushnumber(L, body->GetMass());
    return 1;
}

// In metres, unlike position: it is the point applyForce takes.
int body_worldCenter(lua_State* L) {
    b2Body* body = bodyAt(L, firstArgument(L, 1));
    if (!body) return 0;
    const b2Vec2& center = body->GetWorldCenter();
    return pushPair(L, center.x, center.y);
}

int body_applyForce(lua_State* L) {
    int at = firstArgument(L, 5);
    b2Body* body = bodyAt(L, at);
    if (!body) return 0;
    // The point stays in metres while the force is scaled. body:applyForce(500, 0,
    // body:worldCenter()) pushes with (10, 0) through the centre of mass and causes no spin.
    b2Vec2 point(numberAt(L, at + 3), numberAt(L, at + 4));
    body->ApplyForce(pixelsToMetresAt(L, at + 1), point, true);
    return 0;
}

int body_actorID(lua_State* L) {
    b2Body* body = bodyAt(L, firstArgument(L, 1));
    if (!body) return 0;
    const lkActorUserData* record = lkActorRecord(body);
    // The value -1 means no record is attached, as while world_destroyBody is destroying the body.
    lua_pushnumber(L, record ? static_cast<lua_Number>(record->actorID) : -1);
    return 1;
}

// Changes this body's own record, not the definition it came from. Box2D asks the filter when it
// creates a contact, so this call alone does not make it test existing ones again.
int body_addCollisionCategory(lua_State* L) {
    int at = firstArgument(L, 2);
    b2Body* body = bodyAt(L, at);
    if (lkActorUserData* record = body ? lkActorRecord(body) : nullptr) {
        record->addCollisionCategory(integerAt(L, at + 1));
    }
    return 0;
}

// Takes out one entry, so a category that was added twice still counts until a second call.
int body_removeCollisionCategory(lua_State* L) {
    int at = firstArgument(L, 2);
    b2Body* body = bodyAt(L, at);
    if (lkActorUserData* record = body ? lkActorRecord(body) : nullptr) {
        record->removeCollisionCategory(integerAt(L, at + 1));
    }
    return 0;
}

// --- FixtureDefinition -------------------------------------------------------

// The template is read at the first position, so this one is called with a dot.
int fixtureDefinition_new(lua_State* L) {
    // Another kind of value, or none, gives a definition with a new, empty record.
    b2Fixture* templateFixture = fixtureAt(L, 1);
    const lkFixtureUserData* templateRecord = templateFixture ? lkFixtureRecord(templateFixture) : nullptr;
    b2FixtureDef** box = lkPushBareHandle<b2FixtureDef>(L, nullptr);
    *box = new b2FixtureDef;
    // Only the fixture ID and the mask list come from the template; shape, density and the other
    // settings start at Box2D's defaults.
    auto* record = templateRecord ? new lkFixtureUserData(*templateRecord) : new lkFixtureUserData;
    (*box)->userData.pointer = reinterpret_cast<uintptr_t>(record);
    lkAttachMetatable(L, lkMetatable::FixtureDefinition);
    return 1;
}

// The definition keeps its record (fixtures are given copies), not its shape.
int fixtureDefinition_gc(lua_State* L) {
    auto** box = static_cast<b2FixtureDef**>(lua_touserdata(L, 1));
    if (box == nullptr || *box == nullptr) return 0;
    // Deleted first, because its address is read from the definition.
    delete fixtureRecordOf(*box);
    delete *box;
    *box = nullptr;
    return 0;
}

// The shape handle is kept in the definition's environment, so the shape cannot
// be collected while the definition still points at it.
int fixtureDefinition_setShape(lua_State* L) {
    int at = firstArgument(L, 2);
    b2FixtureDef* definition = fixtureDefinitionAt(L, at);
    b2Shape* shape = shapeAt(L, at + 1);
    if (!definition || !shape) return 0;
    definition->shape = shape;
    // A new table replaces the previous environment, so the handle of a shape set earlier is no
    // longer held here. The index at is absolute and still names the definition after these
    // pushes.
    lua_createtable(L, 1, 0);
    lua_pushvalue(L, at + 1);
    lua_rawseti(L, -2, 1);
    lua_setfenv(L, at);
    return 0;
}

// Mass per square metre, not per square pixel.
int fixtureDefinition_setDensity(lua_State* L) {
    int at = firstArgument(L, 2);
    if (b2FixtureDef* definition = fixtureDefinitionAt(L, at)) definition->density = numberAt(L, at + 1);
    return 0;
}

// Scaled like a length: games are tuned to this.
int fixtureDefinition_setFriction(lua_State* L) {
    int at = firstArgument(L, 2);
    if (b2FixtureDef* definition = fixtureDefinitionAt(L, at)) {
        // A script value of 25 becomes a friction of 0.5.
        definition->friction = numberAt(L, at + 1) * metresPerPixel;
    }
    return 0;
}

// A plain ratio without scaling: 0 gives no bounce and 1 a full one.
int fixtureDefinition_setRestitution(lua_State* L) {
    int at = firstArgument(L, 2);
    if (b2FixtureDef* definition = fixtureDefinitionAt(L, at)) definition->restitution = numberAt(L, at + 1);
    return 0;
}

// Box2D's own sensor flag, which reports contacts without pushing. It is independent of the
// fixture ID that the contact listener looks for.
int fixtureDefinition_setIsSensor(lua_State* L) {
    int at = firstArgument(L, 2);
    if (b2FixtureDef* definition = fixtureDefinitionAt(L, at)) definition->isSensor = flagAt(L, at + 1);
    return 0;
}

// The ID decides two things: fixtures meet only when theirs are equal, and the ID 2 marks the
// sensor fixture that makes its body followed.
int fixtureDefinition_setFixtureID(lua_State* L) {
    int at = firstArgument(L, 2);
    if (b2FixtureDef* definition = fixtureDefinitionAt(L, at)) {
        fixtureRecordOf(definition)->fixtureID = integerAt(L, at + 1);
    }
    return 0;
}

// Names a category of other bodies to collide with. A fixture with an empty mask can still collide
// when the other fixture's mask names a category of its body.
int fixtureDefinition_addCollisionMaskCategory(lua_State* L) {
    int at = firstArgument(L, 2);
    if (b2FixtureDef* definition = fixtureDefinitionAt(L, at)) {
        fixtureRecordOf(definition)->addCollisionMaskCategory(integerAt(L, at + 1));
    }
    return 0;
}

// --- Fixture -----------------------------------------------------------------

int fixture_fixtureID(lua_State* L) {
    b2Fixture* fixture = fixtureAt(L, firstArgument(L, 1));
    if (!fixture) return 0;
    const lkFixtureUserData* record = lkFixtureRecord(fixture);
    // Gives -1 when the record is detached, as during body_destroyFixture.
    lua_pushnumber(L, record ? static_cast<lua_Number>(record->fixtureID) : -1);
    return 1;
}

// Only this fixture's copy of the mask changes; its definition and sibling fixtures keep theirs.
int fixture_addCollisionMaskCategory(lua_State* L) {
    int at = firstArgument(L, 2);
    b2Fixture* fixture = fixtureAt(L, at);
    if (lkFixtureUserData* record = fixture ? lkFixtureRecord(fixture) : nullptr) {
        record->addCollisionMaskCategory(integerAt(L, at + 1));
    }
    return 0;
}

// Removes the first matching entry and does nothing when there is none.
int fixture_removeCollisionMaskCategory(lua_State* L) {
    int at = firstArgument(L, 2);
    b2Fixture* fixture = fixtureAt(L, at);
    if (lkFixtureUserData* record = fixture ? lkFixtureRecord(fixture) : nullptr) {
        record->removeCollisionMaskCategory(integerAt(L, at + 1));
    }
    return 0;
}

// The point is a world position in pixels, not one relative to the body.
int fixture_testPoint(lua_State* L) {
    int at = firstArgument(L, 3);
    b2Fixture* fixture = fixtureAt(L, at);
    if (!fixture) return 0;
    lua_pushboolean(L, fixture->TestPoint(pixelsToMetresAt(L, at + 1)));
    return 1;
}

int fixture_body(lua_State* L) {
    b2Fixture* fixture = fixtureAt(L, firstArgument(L, 1));
    if (!fixture) return 0;
    // Each call makes a new handle, and the metatables have no __eq, so two results for the same
    // body compare unequal in Lua.
    lkPushTrackedHandle(L, fixture->GetBody(), lkMetatable::Body);
    return 1;
}

// --- Shapes ------------------------------------------------------------------

int polygonShape_new(lua_State* L) {
    // Stored as a b2Shape pointer, so shape_gc and shapeAt can treat polygons and circles alike.
    b2Shape** box = lkPushBareHandle<b2Shape>(L, nullptr);
    *box = new lkPolygonShape;
    lkAttachMetatable(L, lkMetatable::PolygonShape);
    return 1;
}

int shape_gc(lua_State* L) {
    auto** box = static_cast<b2Shape**>(lua_touserdata(L, 1));
    if (box == nullptr || *box == nullptr) return 0;
    // The virtual destructor of b2Shape picks the right type. Fixtures are unaffected, as each has
    // its own clone.
    delete *box;
    *box = nullptr;
    return 0;
}

int polygonShape_setAsBox(lua_State* L) {
    int at = firstArgument(L, 3);
    lkPolygonShape* shape = polygonShapeAt(L, at);
    if (!shape) return 0;
    // The arguments are half-extents: setAsBox(50, 25) makes a box of 100 by 50 pixels. Zero,
    // negative and NaN sizes all end up at the minimum, since fmax prefers a number to NaN.
    float halfWidth = std::fmax(numberAt(L, at + 1) * metresPerPixel, minimumBoxHalfExtent);
    float halfHeight = std::fmax(numberAt(L, at + 2) * metresPerPixel, minimumBoxHalfExtent);
    shape->SetAsBox(halfWidth, halfHeight);
    // SetAsBox replaces the earlier vertices and computes normals and centroid itself, so nothing
    // is left to complete.
    shape->hasLooseVertices = false;
    return 0;
}

int polygonShape_addVertex(lua_State* L) {
    int at = firstArgument(L, 3);
    lkPolygonShape* shape = polygonShapeAt(L, at);
    if (!shape) return 0;
    b2Vec2 vertex = pixelsToMetresAt(L, at + 1);
    guarded([&] {
        // The vertex array has a fixed size, so a vertex beyond the limit is reported and dropped,
        // and the polygon keeps those it has.
        b2Assert(shape->m_count < b2_maxPolygonVertices);
        // Appends to what is there: after setAsBox, the new vertex joins the four corners of the
        // box.
        shape->m_vertices[shape->m_count++] = vertex;
        shape->hasLooseVertices = true;
    });
    return 0;
}

int circleShape_new(lua_State* L) {
    // Read before the handle is pushed, because firstArgument counts from the top of the stack. A
    // radius of 25 pixels becomes 0.5 metres.
    float radius = numberAt(L, firstArgument(L, 1)) * metresPerPixel;
    b2Shape** box = lkPushBareHandle<b2Shape>(L, nullptr);
    auto* circle = new b2CircleShape;
    circle->m_radius = radius;
    *box = circle;
    lkAttachMetatable(L, lkMetatable::CircleShape);
    return 1;
}

// --- Opening -----------------------------------------------------------------

const luaL_Reg worldFunctions[] = {
    {"new", world_new},   {"createBody", world_createBody}, {"destroyBody", world_destroyBody},
    {"step", world_step}, {"setGravity", world_setGravity}, {nullptr, nullptr},
};

// The pair of nulls ends the list; luaL_register and functionCount both stop there.
const luaL_Reg bodyDefinitionFunctions[] = {
    {"new", bodyDefinition_new},
    {"setType", bodyDefinition_setType},
    {"setPosition", bodyDefinition_setPosition},
    {"setAngle", bodyDefinition_setAngle},
    {"setFixedRotation", bodyDefinition_setFixedRotation},
    {"setActorID", bodyDefinition_setActorID},
    {"addCollisionCategory", bodyDefinition_addCollisionCategory},
    {nullptr, nullptr},
};

const luaL_Reg bodyFunctions[] = {
    {"createFixture", body_createFixture},
    {"destroyFixture", body_destroyFixture},
    {"setAwake", body_setAwake},
    {"position", body_position},
    {"setPositionAndAngle", body_setPositionAndAngle},
    {"angle", body_angle},
    {"setLinearVelocity", body_setLinearVelocity},
    {"linearVelocity", body_linearVelocity},
    {"setAngularVelocity", body_setAngularVelocity},
    {"angularVelocity", body_angularVelocity},
    {"setAngularDamping", body_setAngularDamping},
    {"angularDamping", body_angularDamping},
    {"mass", body_mass},
    {"worldCenter", body_worldCenter},
    {"applyForce", body_applyForce},
    {"actorID", body_actorID},
    {"addCollisionCategory", body_addCollisionCategory},
    {"removeCollisionCategory", body_removeCollisionCategory},
    {nullptr, nullptr},
};

const luaL_Reg fixtureDefinitionFunctions[] = {
    {"new", fixtureDefinition_new},
    {"setShape", fixtureDefinition_setShape},
    {"setDensity", fixtureDefinition_setDensity},
    {"setFriction", fixtureDefinition_setFriction},
    {"setRestitution", fixtureDefinition_setRestitution},
    {"setIsSensor", fixtureDefinition_setIsSensor},
    {"setFixtureID", fixtureDefinition_setFixtureID},
    {"addCollisionMaskCategory", fixtureDefinition_addCollisionMaskCategory},
    {nullptr, nullptr},
};

const luaL_Reg fixtureFunctions[] = {
    {"fixtureID", fixture_fixtureID},
    {"addCollisionMaskCategory", fixture_addCollisionMaskCategory},
    {"removeCollisionMaskCategory", fixture_removeCollisionMaskCategory},
    {"testPoint", fixture_testPoint},
    {"body", fixture_body},
    {nullptr, nullptr},
};

const luaL_Reg polygonShapeFunctions[] = {
    {"new", polygonShape_new},
    {"setAsBox", polygonShape_setAsBox},
    {"addVertex", polygonShape_addVertex},
    {nullptr, nullptr},
};

const luaL_Reg circleShapeFunctions[] = {
    {"new", circleShape_new},
    {nullptr, nullptr},
};

// One row per script class, from which luaopen_physics builds a function table and a metatable.
struct PhysicsClass {
    const char* name;
    // The registry name that lkHandleAt compares against, so it must be unique to the class.
    const char* metatable;
    const luaL_Reg* functions;
    // Becomes __gc; null for Body and Fixture, whose handles own nothing.
    lua_CFunction finaliser;
};

const PhysicsClass classes[] = {
    {"World", lkMetatable::World, worldFunctions, world_gc},
    {"BodyDefinition", lkMetatable::BodyDefinition, bodyDefinitionFunctions, bodyDefinition_gc},
    {"Body", lkMetatable::Body, bodyFunctions, nullptr},
    {"FixtureDefinition", lkMetatable::FixtureDefinition, fixtureDefinitionFunctions, fixtureDefinition_gc},
    {"Fixture", lkMetatable::Fixture, fixtureFunctions, nullptr},
    {"PolygonShape", lkMetatable::PolygonShape, polygonShapeFunctions, shape_gc},
    {"CircleShape", lkMetatable::CircleShape, circleShapeFunctions, shape_gc},
};

// Counts the entries before the terminator, so that the class table can be created at its final
// size.
int functionCount(const luaL_Reg* functions) {
    int count = 0;
    while (functions[count].name) ++count;
    return count;
}

} // namespace

int luaopen_physics(lua_State* L) {
    static const luaL_Reg noFunctions[] = {{nullptr, nullptr}};
    // With an empty list this only finds or creates the global physics table and leaves it on the
    // stack for the loop to fill.
    luaL_openlib(L, "physics", noFunctions, 0);
    for (const PhysicsClass& physicsClass : classes) {
        lua_createtable(L, 0, functionCount(physicsClass.functions));
        luaL_register(L, nullptr, physicsClass.functions);
        luaL_newmetatable(L, physicsClass.metatable);
        if (physicsClass.finaliser) {
            lua_pushcfunction(L, physicsClass.finaliser);
            lua_setfield(L, -2, "__gc");
        }
        // The class table also serves as __index, which is how body:position() finds its function.
        lua_pushvalue(L, -2);
        lua_setfield(L, -2, "__index");
        lua_pop(L, 1);
        // Takes the class table off the stack, so each round starts with physics on top and the
        // last one leaves it as the result.
        lua_setfield(L, -2, physicsClass.name);
    }
    return 1;
}
