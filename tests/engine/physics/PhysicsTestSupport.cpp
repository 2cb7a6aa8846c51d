/*
 * Supplies physics tests with shared Lua builders and with C++ helpers for running code, reaching
 * the objects behind Lua globals and counting assertion messages. The Lua toolkit makes worlds,
 * bodies and fixtures from tables of fields and appends collision events to a list. Captured
 * output can go to the report functions, which tell expected assertion lines from other text.
 */
#include "tests/engine/physics/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/support/Capture.h"

namespace lk::test {

// Zero counts as true in Lua, so "fields.type or 2" keeps type 0 and falls back to 2 for nil. In
// the landing scene the box centre is at 250 with half height 10, so its lower edge falls from 260
// to 290: 30 px, about 0.35 s or 21 steps. world, ground and box are globals, so C++ code can look
// them up by name. addGround writes into the table it is given.
const char* const physicsToolkit = R"lua(
STEP = 1 / 60

-- Gravity of 500 px/s^2 downwards (10 m/s^2); sleeping off so nothing settles early.
function newWorld(gravityY)
    return physics.World:new(0, gravityY or 500, false)
end

function boxShape(halfWidth, halfHeight)
    local shape = physics.PolygonShape:new()
    shape:setAsBox(halfWidth, halfHeight)
    return shape
end

-- fields: shape, density, fixtureID, masks, sensor
function fixtureDefinition(fields)
    local definition = physics.FixtureDefinition.new()
    definition:setShape(fields.shape or boxShape(10, 10))
    definition:setDensity(fields.density or 1)
    definition:setFixtureID(fields.fixtureID or 1)
    for _, mask in ipairs(fields.masks or {}) do definition:addCollisionMaskCategory(mask) end
    if fields.sensor then definition:setIsSensor(true) end
    return definition
end

function addFixture(body, fields)
    return body:createFixture(fixtureDefinition(fields))
end

-- fields: type (default dynamic), x, y, actor, categories, and the fixture's
-- fields; noFixture leaves the body bare.
function addBody(world, fields)
    local definition = physics.BodyDefinition:new()
    definition:setType(fields.type or 2)
    definition:setPosition(fields.x or 0, fields.y or 0)
    definition:setActorID(fields.actor or 0)
    for _, category in ipairs(fields.categories or {}) do definition:addCollisionCategory(category) end
    local body = world:createBody(definition)
    if not fields.noFixture then addFixture(body, fields) end
    return body
end

-- A static ground of actor 1, category 1, top edge at y = 290 px.
function addGround(world, fields)
    fields = fields or {}
    fields.type, fields.x, fields.y, fields.actor = 0, 240, 300, fields.actor or 1
    fields.categories = fields.categories or {1}
    fields.shape = boxShape(240, 10)
    return addBody(world, fields)
end

-- world, ground and a box of actor 2 above it that lands on it; both bodies
-- carry fixture ID 2, so their contact is followed. boxFields adds to the box's fields.
function buildLandingScene(boxFields)
    world = newWorld()
    ground = addGround(world, {fixtureID = 2, masks = {2}})
    local fields = {actor = 2, x = 240, y = 250, categories = {2}, fixtureID = 2, masks = {1}}
    for key, value in pairs(boxFields or {}) do fields[key] = value end
    box = addBody(world, fields)
end

function stepFor(world, count)
    for _ = 1, count do world:step(STEP, 8, 3) end
end

function describe(fixture)
    return fixture:body():actorID() .. "/" .. fixture:fixtureID()
end

events = {}
function fixtureCollisionBegan(a, b) events[#events + 1] = "began " .. describe(a) .. " " .. describe(b) end
function fixtureCollisionEnded(a, b) events[#events + 1] = "ended " .. describe(a) .. " " .. describe(b) end
function eventList() return table.concat(events, ", ") end
)lua";

// Gives null when the global is not userdata. The value is popped, so the pointer relies on the
// global to keep the object alive.
void* PhysicsEngine::userdata(const char* global) {
    lua_getglobal(L(), global);
    void* result = lua_touserdata(L(), -1);
    lua_pop(L(), 1);
    return result;
}

// The cast is unchecked: the global must hold a world.
lkWorldHandle* PhysicsEngine::worldHandle(const char* global) {
    return static_cast<lkWorldHandle*>(userdata(global));
}

// A failed ASSERT returns from this function alone; the test is marked as failed, but the caller
// carries on.
void PhysicsEngine::mustRun(const std::string& code) { ASSERT_TRUE(run(code)) << lastError(); }

std::string PhysicsEngine::outputOf(const std::string& code) {
    // Must precede the run. If the code fails, the text captured so far is still returned.
    CapturedOutput output = captureStdout();
    mustRun(code);
    return output.text();
}

lkFixtureUserData* fixtureRecordOf(const b2FixtureDef* definition) {
    return reinterpret_cast<lkFixtureUserData*>(definition->userData.pointer);
}

// Counts lines such as "a.cpp:12 assertion failed x > 0", where the captured group is "x > 0". An
// empty expression accepts every line of that form; otherwise the group must equal it, not merely
// contain it.
int assertionReports(const std::string& output, const std::string& expression) {
    static const std::regex report("^.+:[0-9]+ assertion failed (.+)$");
    std::istringstream lines(output);
    int count = 0;
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
        // match refers into line, so it has to be read before getline overwrites it.
        if (std::regex_match(line, match, report) && (expression.empty() || match[1] == expression)) ++count;
    }
    return count;
}

::testing::AssertionResult onlyAssertionReports(const std::string& output, int count,
                                                const std::string& expression) {
    // Newlines and matching reports must both equal count, so an extra line of other output makes
    // this fail even when the reports are right.
    int lines = 0;
    for (char c : output) lines += c == '\n';
    if (lines == count && assertionReports(output, expression) == count) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << count << " assertion reports, got:\n" << output;
}

} // namespace lk::test
