#pragma once
// Engine states with a small Lua toolkit for building physics scenes, and
// access to the native objects behind physics handles held in Lua globals.
#include <string>

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include "engine/physics/lkHandles.h"
#include "engine/physics/lkUserData.h"
#include "tests/support/Engine.h"

namespace lk::test {

// Lua helpers every physics test state starts with (see the .cpp for the list).
extern const char* const physicsToolkit;

class PhysicsEngine : public Engine {
public:
    PhysicsEngine() : Engine(physicsToolkit) {}

    // The native object behind the handle in a global (null when it is none).
    lkWorldHandle* worldHandle(const char* global);
    b2World* world(const char* global) { return worldHandle(global)->world; }
    b2Body* body(const char* global) { return pointer<b2Body>(global); }
    b2Fixture* fixture(const char* global) { return pointer<b2Fixture>(global); }
    b2FixtureDef* fixtureDefinition(const char* global) { return pointer<b2FixtureDef>(global); }
    b2BodyDef* bodyDefinition(const char* global) { return pointer<b2BodyDef>(global); }
    b2PolygonShape* polygon(const char* global) {
        return static_cast<b2PolygonShape*>(pointer<b2Shape>(global));
    }

    // Runs code and fails the current test when it raises.
    void mustRun(const std::string& code);
    // Runs code like mustRun and returns what it wrote to standard output.
    std::string outputOf(const std::string& code);

private:
    template <class T> T* pointer(const char* global) {
        auto** box = static_cast<T**>(userdata(global));
        return box ? *box : nullptr;
    }
    void* userdata(const char* global);
};

lkFixtureUserData* fixtureRecordOf(const b2FixtureDef* definition);

// Number of lines of output that report a failed Box2D assertion
// ("<path>:<line> assertion failed <expression>"), of the given expression when one is given.
int assertionReports(const std::string& output, const std::string& expression = "");
// Success when output is exactly count assertion report lines (of expression, when given).
::testing::AssertionResult onlyAssertionReports(const std::string& output, int count,
                                                const std::string& expression = "");

} // namespace lk::test
