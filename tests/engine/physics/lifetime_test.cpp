// Who owns what: records copied per body and fixture, released with them and
// with their world; shapes kept alive by the definitions that use them.
#include <gtest/gtest.h>

#include "tests/engine/physics/PhysicsTestSupport.h"
#include "tests/support/Capture.h"

namespace lk::test {
namespace {

// The definition is a template: createBody copies its record. A record shared between the bodies
// would be freed with first, or would show the later changes in the wrong place.
TEST(PhysicsLifetime, BodiesFromOneDefinitionHaveTheirOwnRecords) {
    PhysicsEngine engine;
    // The order matters. Actor 6 is set after two bodies exist, so it may reach just the third.
    // Category 4 is added to second before first is destroyed, and dropping the definition at the
    // end shows that the bodies do not lean on it.
    engine.mustRun(R"(
        world = newWorld()
        definition = physics.BodyDefinition:new()
        definition:setType(2)
        definition:setActorID(5)
        definition:addCollisionCategory(3)
        first = world:createBody(definition)
        second = world:createBody(definition)
        definition:setActorID(6)
        third = world:createBody(definition)
        second:addCollisionCategory(4)
        world:destroyBody(first)
        definition = nil
        collectgarbage("collect")
    )");
    EXPECT_EQ(engine.eval("second:actorID()"), "5");
    EXPECT_EQ(engine.eval("third:actorID()"), "6");
    // second has its copied 3 plus its own 4, while third has just the 3.
    EXPECT_EQ(lkActorRecord(engine.body("second"))->collisionCategories, (lkCategoryList{3, 4}));
    EXPECT_EQ(lkActorRecord(engine.body("third"))->collisionCategories, (lkCategoryList{3}));
    EXPECT_EQ(engine.eval("(physics.Body.actorID(first))"), "nil"); // the handle let go
}

// The same rule for fixtures: a fixture's record is its own from the moment it is created, so
// destroying first, changing the definition or collecting it must leave second untouched.
TEST(PhysicsLifetime, FixturesFromOneDefinitionHaveTheirOwnRecords) {
    PhysicsEngine engine;
    engine.mustRun(R"(
        world = newWorld()
        body = addBody(world, {noFixture = true})
        definition = fixtureDefinition({fixtureID = 4, masks = {1}})
        first = body:createFixture(definition)
        second = body:createFixture(definition)
        second:addCollisionMaskCategory(9)
        body:destroyFixture(first)
        definition:setFixtureID(8)
        third = body:createFixture(definition)
        definition = nil
        collectgarbage("collect")
    )");
    EXPECT_EQ(engine.eval("second:fixtureID()"), "4");
    // third was made after the definition's ID went from 4 to 8, so it shows the new value, while
    // second above keeps the 4 it was created with.
    EXPECT_EQ(engine.eval("third:fixtureID()"), "8");
    // The 9 was added to second through its handle before third was made. It must not travel back
    // into the definition, so third has the original mask {1}.
    EXPECT_EQ(lkFixtureRecord(engine.fixture("second"))->collisionMaskCategories, (lkCategoryList{1, 9}));
    EXPECT_EQ(lkFixtureRecord(engine.fixture("third"))->collisionMaskCategories, (lkCategoryList{1}));
}

// new() copies a record when its first argument is a fixture handle. Any of the other values tried
// here, even another definition, gives a definition with default settings and raises no error.
TEST(PhysicsLifetime, FixtureDefinitionCopiesOnlyAFixturesRecord) {
    PhysicsEngine engine;
    // With the colon, Lua passes the class table as the first argument and the fixture as the
    // second, so withColon gets defaults too. The changes after the copy go to both sides, one to
    // each, to show that the lists are separate.
    engine.mustRun(R"(
        world = newWorld()
        body = addBody(world, {noFixture = true})
        fixture = addFixture(body, {fixtureID = 7, masks = {1, 2}})
        copy = physics.FixtureDefinition.new(fixture)
        copy:addCollisionMaskCategory(3)
        fixture:removeCollisionMaskCategory(1)
        absent = physics.FixtureDefinition.new()
        explicitNil = physics.FixtureDefinition.new(nil)
        fromBody = physics.FixtureDefinition.new(body)
        fromDefinition = physics.FixtureDefinition.new(copy)
        fromNumber = physics.FixtureDefinition.new(7)
        fromTable = physics.FixtureDefinition.new({})
        withColon = physics.FixtureDefinition:new(fixture)
    )");
    const lkFixtureUserData* copy = fixtureRecordOf(engine.fixtureDefinition("copy"));
    EXPECT_EQ(copy->fixtureID, 7);
    // The copy started as {1, 2} and gained 3. The fixture lost its 1 afterwards and is left with
    // {2}, which the copy does not notice.
    EXPECT_EQ(copy->collisionMaskCategories, (lkCategoryList{1, 2, 3}));
    EXPECT_EQ(lkFixtureRecord(engine.fixture("fixture"))->collisionMaskCategories, (lkCategoryList{2}));
    // A default-constructed record supplies the expected ID, so the test follows the defaults
    // instead of repeating a number.
    const lkFixtureUserData fresh;
    for (const char* name :
         {"absent", "explicitNil", "fromBody", "fromDefinition", "fromNumber", "fromTable", "withColon"}) {
        SCOPED_TRACE(name);
        const lkFixtureUserData* record = fixtureRecordOf(engine.fixtureDefinition(name));
        // ASSERT ends the test on a null record, because the lines below read through the pointer.
        ASSERT_NE(record, nullptr);
        // Another address than the copy's shows that the definitions do not share one record,
        // which equal contents alone would not tell.
        EXPECT_NE(record, copy);
        EXPECT_EQ(record->fixtureID, fresh.fixtureID);
        EXPECT_TRUE(record->collisionMaskCategories.empty());
    }
}

// The shapes are made inside the setShape calls and no Lua variable holds them, so the definition
// is what must keep the box shape from being collected. The second setShape replaces the circle.
TEST(PhysicsLifetime, ADefinitionKeepsItsShapeAlive) {
    PhysicsEngine engine;
    // Two collections are run because Lua calls an object's finalizer in one cycle and can free
    // its memory no earlier than the next.
    engine.mustRun(R"(
        world = newWorld(0)
        body = addBody(world, {noFixture = true})
        definition = physics.FixtureDefinition.new()
        definition:setShape(physics.CircleShape.new(10))
        definition:setShape(boxShape(30, 5))
        collectgarbage("collect")
        collectgarbage("collect")
        fixture = body:createFixture(definition)
    )");
    // The points tell the two shapes apart. (29, 0) is inside the box, 30 to each side, and
    // outside the circle of radius 10; (0, 9) is inside the circle and outside the box, which
    // reaches 5 up and down.
    EXPECT_EQ(engine.eval("fixture:testPoint(29, 0)"), "true");
    EXPECT_EQ(engine.eval("fixture:testPoint(0, 9)"), "false");
}

// Run under the address sanitizer, these also show that no record is leaked.
TEST(PhysicsLifetime, CollectingAWorldReleasesEverythingInIt) {
    PhysicsEngine engine;
    // All objects are local to the block, so nothing refers to them when the collector runs. One
    // definition serves ten fixtures, two on each of five boxes, which gives the world many
    // records to release. The boxes overlap but do not collide, since their masks name 1 and their
    // categories are {2}.
    engine.mustRun(R"(
        do
            local world = newWorld()
            local ground = addGround(world, {fixtureID = 2, masks = {2}})
            addFixture(ground, {fixtureID = 2, shape = physics.CircleShape.new(5)})
            local definition = fixtureDefinition({fixtureID = 2, masks = {1}})
            for i = 1, 5 do
                local box = addBody(world, {actor = 10 + i, x = 200 + 15 * i, y = 270, categories = {2}, noFixture = true})
                box:createFixture(definition)
                box:createFixture(definition)
            end
            stepFor(world, 30) -- leave touching pairs in the listener
        end
        collectgarbage("collect")
        collectgarbage("collect")
    )");
    // Without an event, no pair would have begun to touch and the listener would have been empty
    // when the world went, leaving that part of the release untried.
    EXPECT_GT(engine.number("#events"), 0);
}

// The body has three fixtures, the one addBody makes and two added here, with lists of different
// lengths. A single destroyBody has to release the body's record and all three of theirs.
TEST(PhysicsLifetime, DestroyingABodyReleasesTheRecordsOfAllItsFixtures) {
    PhysicsEngine engine;
    engine.mustRun(R"(
        world = newWorld()
        body = addBody(world, {actor = 3})
        addFixture(body, {fixtureID = 2, masks = {1, 2, 3}})
        addFixture(body, {shape = physics.CircleShape.new(4)})
        world:destroyBody(body)
    )");
    EXPECT_EQ(engine.world("world")->GetBodyCount(), 0);
}

// Nothing is destroyed or collected by the script, so the release falls to the closing of the Lua
// state, with a definition and a possibly moving box still held in globals.
TEST(PhysicsLifetime, WorldsLeftAtCloseAreReleased) {
    // The capture starts before the inner block and is read after it. The engine is destroyed at
    // the closing brace, so anything printed during the teardown, such as an assertion report, is
    // caught.
    CapturedOutput output = captureStdout();
    {
        PhysicsEngine engine;
        engine.mustRun(R"(
            world = newWorld()
            ground = addGround(world, {masks = {2}})
            box = addBody(world, {actor = 2, x = 240, y = 250, categories = {2}})
            definition = fixtureDefinition({})
            stepFor(world, 10)
        )");
    }
    EXPECT_EQ(output.text(), "");
}

// Each call returns a new handle; every handle to a destroyed body or fixture, made
// by any call, must read as nothing afterwards instead of reaching freed memory.
TEST(PhysicsLifetime, HandlesGoInertWhenTheirObjectIsDestroyedAnyWay) {
    // Handles are separate Lua objects that may name the same native one, so clearing just the
    // handle used for the destruction would not be enough. Bodies, fixtures and whole worlds are
    // each destroyed here while other handles are still held.
    PhysicsEngine engine;
    // inert() counts the values returned, so it tells a call that returns nothing from one that
    // returns nil. The results are collected in order as name=value pairs, which lets one
    // comparison check the whole sequence.
    engine.mustRun(R"(
        results = {}
        local function inert(...) return select("#", ...) == 0 end
        local function check(name, value) results[#results + 1] = name .. "=" .. tostring(value) end

        -- The world is collected while a body and fixture handle live on.
        local w = newWorld()
        local b = addBody(w, {noFixture = true})
        local f = addFixture(b, {})
        w = nil
        collectgarbage()
        check("afterWorld", inert(b:position()) and inert(f:fixtureID()) and inert(f:body()))

        -- A second handle from fixture:body(), then destroyBody through the first.
        world = newWorld()
        local first = addBody(world, {actor = 7})
        local fixture = first:createFixture(fixtureDefinition({}))
        local second = fixture:body()
        check("distinct", first ~= second and rawequal(first, second) == false)
        check("same", second:actorID())
        world:destroyBody(first)
        check("second", inert(second:position()) and inert(second:actorID()))
        check("fixture", inert(fixture:fixtureID()) and inert(fixture:testPoint(0, 0)))
        -- A new body, likely at the freed address, is not reached through old handles.
        local newer = addBody(world, {actor = 8})
        check("alias", inert(second:actorID()) and newer:actorID() == 8)
        -- Destroying again, through either handle, does nothing.
        world:destroyBody(second)
        world:destroyBody(first)
        first:destroyFixture(fixture)
        check("newer", newer:actorID())

        -- destroyFixture through one handle clears the one made by createFixture too.
        local body = addBody(world, {noFixture = true})
        local made = addFixture(body, {fixtureID = 3})
        local again = made:body():createFixture(fixtureDefinition({fixtureID = 4}))
        body:destroyFixture(made)
        check("destroyed", inert(made:fixtureID()))
        body:destroyFixture(made)
        check("other", again:fixtureID())
        world = nil
        collectgarbage()
        check("collected", inert(again:fixtureID()) and inert(body:position()) and inert(newer:actorID()))
    )");
    EXPECT_EQ(engine.eval("table.concat(results, ' ')"),
              "afterWorld=true distinct=true same=7 second=true fixture=true alias=true newer=8 "
              "destroyed=true other=4 collected=true");
    // A handle has no finalizer, so collecting it does nothing to the body. Otherwise losing one
    // of several handles could destroy a body that the others, and its world, still use.
    EXPECT_EQ(engine.eval("(function() local b = addBody(newWorld(), {}) return getmetatable(b).__gc end)()"),
              "nil");
}

// These handles are made for the callbacks rather than returned to the script by a create call,
// and the script keeps them after the handlers have returned. They must be cleared with their
// fixtures all the same.
TEST(PhysicsLifetime, HandlesGivenToContactHandlersGoInertWithTheirFixtures) {
    PhysicsEngine engine;
    // The begin stores two handles and each end stores one. Destroying the box ends the contact,
    // so seen grows from 2 to at least 3, and the handle stored during that destruction is checked
    // with the others.
    engine.mustRun(R"(
        seen = {}
        function fixtureCollisionBegan(a, b) seen[#seen + 1] = a seen[#seen + 1] = b end
        function fixtureCollisionEnded(a, b) seen[#seen + 1] = a end
        buildLandingScene()
        stepFor(world, 60)
        began = #seen
        world:destroyBody(box)
        world:destroyBody(ground)
        inert = 0
        for _, fixture in ipairs(seen) do
            if select("#", fixture:fixtureID()) == 0 then inert = inert + 1 end
        end
    )");
    EXPECT_EQ(engine.eval("began"), "2");
    // Once both bodies are gone, all stored handles have to return nothing. The lower bound of 3
    // makes sure that an end handler really added one, so the comparison cannot pass on the begin
    // handles alone.
    EXPECT_EQ(engine.eval("inert == #seen and #seen >= 3"), "true");
}

} // namespace
} // namespace lk::test
