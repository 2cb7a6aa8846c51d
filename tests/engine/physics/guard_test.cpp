// The assertion guard: Box2D refusals become one report line and no result,
// and the world goes on.
#include <gtest/gtest.h>

#include "engine/physics/lkContactListener.h"
#include "tests/engine/physics/PhysicsTestSupport.h"
#include "tests/support/Capture.h"

namespace lk::test {
namespace {

// Compared with the expression part of an assertion report, so it has to match the text of the
// Box2D assertion, spaces included.
const char* lockedWorld = "IsLocked() == false";

// The refused call gives the handler nil instead of unwinding the step: the box still comes to
// rest, and the world holds the two bodies it had before.
TEST(PhysicsGuard, CreateBodyInsideAHandlerIsRefusedAndTheStepGoesOn) {
    PhysicsEngine engine;
    engine.mustRun("buildLandingScene()");
    engine.mustRun(R"(
        function fixtureCollisionBegan()
            calls = (calls or 0) + 1
            made = world:createBody(physics.BodyDefinition:new())
        end
    )");
    std::string text = engine.outputOf("stepFor(world, 120)");
    // The counter shows that the handler ran exactly once, which is why a single report line is
    // expected below.
    EXPECT_EQ(engine.eval("calls"), "1");
    EXPECT_TRUE(onlyAssertionReports(text, 1, lockedWorld));
    EXPECT_EQ(engine.eval("made"), "nil");
    EXPECT_EQ(engine.world("world")->GetBodyCount(), 2);
    EXPECT_NEAR(engine.number("select(2, box:position())"), 280, 1.0); // resting on the ground
    // The same call succeeds once the step is over, raising the count from 2 to 3. The refusal
    // depends on the moment of the call and leaves nothing behind in the world.
    engine.mustRun("later = world:createBody(physics.BodyDefinition:new())");
    EXPECT_EQ(engine.world("world")->GetBodyCount(), 3);
}

// Each case puts one forbidden call into the begin handler, then checks three things: one report,
// the state the call would have changed, and a world that still steps normally.
TEST(PhysicsGuard, StructuralCallsInsideAStepHandlerAreRefused) {
    struct Case {
        const char* call;
        const char* check;
        const char* expected;
    };
    // Where the call would alter an object, the check reads that object: the box still has actor
    // 2, the fixture still has ID 2, and x is still above 200 rather than 0. In the comparison Lua
    // keeps just the first result of position(), which is x.
    const Case cases[] = {
        {"world:destroyBody(box)", "box:actorID()", "2"},
        {"box:createFixture(fixtureDefinition({}))", "result", "nil"},
        {"box:destroyFixture(boxFixture)", "boxFixture:fixtureID()", "2"},
        {"box:setPositionAndAngle(0, 0, 0)", "box:position() > 200", "true"},
        {"world:step(STEP, 8, 3)", "result", "nil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        PhysicsEngine engine;
        engine.mustRun("buildLandingScene()");
        // This extra circle gives the destroyFixture case a handle to name. It has no masks of its
        // own and lies well inside the box, so it does not alter where the box comes to rest.
        engine.mustRun("boxFixture = addFixture(box, {fixtureID = 2, shape = physics.CircleShape.new(4)})");
        engine.mustRun(std::string("function fixtureCollisionBegan() result = ") + c.call + " end");
        std::string text = engine.outputOf("stepFor(world, 120)");
        // No expression is given, since the cases need not fail the same assertion. Exactly one
        // line also means that the handler was called once.
        EXPECT_TRUE(onlyAssertionReports(text, 1));
        EXPECT_EQ(engine.eval(c.check), c.expected);
        EXPECT_FALSE(engine.world("world")->IsLocked());
        EXPECT_NEAR(engine.number("select(2, box:position())"), 280, 1.0);
    }
}

// Box2D does not lock the world while it ends the contacts of a body being
// destroyed; the handlers it calls then must not change the world either.
TEST(PhysicsGuard, DestroyingInsideAnEndHandlerIsRefused) {
    // The contact is ended by destroying the box outside any step, so the handler runs in the
    // middle of that destruction. One of a:body() and b:body() is the box itself, which would
    // otherwise be destroyed twice.
    PhysicsEngine engine;
    engine.mustRun("buildLandingScene()");
    engine.mustRun("stepFor(world, 120)");
    engine.mustRun(R"(
        function fixtureCollisionEnded(a, b)
            world:destroyBody(ground)
            world:destroyBody(a:body())
            world:destroyBody(b:body())
            made = world:createBody(physics.BodyDefinition:new())
        end
    )");
    std::string text = engine.outputOf("world:destroyBody(box)");
    // Three destroyBody calls and one createBody make four refusals. More lines would mean that
    // the handler ran again, for instance through a nested destruction.
    EXPECT_TRUE(onlyAssertionReports(text, 4));
    // The outer call still completes: the box is gone and the ground is left. Destroying the
    // ground afterwards works, so the refusal lasts no longer than the outer destruction.
    EXPECT_EQ(engine.world("world")->GetBodyCount(), 1);
    EXPECT_EQ(engine.eval("ground:actorID()"), "1");
    EXPECT_EQ(engine.eval("made"), "nil");
    engine.mustRun("world:destroyBody(ground)");
    EXPECT_EQ(engine.world("world")->GetBodyCount(), 0);
}

// Stands for an assertion deep inside b2World::Step, after Box2D locked the world.
class AssertingListener : public lkContactListener {
public:
    using lkContactListener::lkContactListener;
    // It fails on purpose while beginsAllowed is false. The name of the member is part of the
    // test, since the report quotes the asserted expression and the test below looks for
    // "beginsAllowed".
    void BeginContact(b2Contact*) override { b2Assert(beginsAllowed); }
    bool beginsAllowed = false;
};

// The assertion fires from a callback in the middle of Step, where the world is locked. Unless the
// guard clears that lock, every later structural call on this world would be refused.
TEST(PhysicsGuard, AnAssertionInsideAStepLeavesTheWorldUsable) {
    PhysicsEngine engine;
    engine.mustRun("buildLandingScene()");
    b2World* world = engine.world("world");
    AssertingListener asserting(engine.L());
    world->SetContactListener(&asserting);
    // One report is expected for 120 steps because Box2D marks a contact as touching before it
    // calls the listener. Later steps therefore do not see a new begin for the same contact.
    std::string text = engine.outputOf("stepFor(world, 120)");
    EXPECT_TRUE(onlyAssertionReports(text, 1, "beginsAllowed"));
    EXPECT_FALSE(world->IsLocked());
    engine.mustRun("later = addBody(world, {actor = 9, x = 100, y = 0})");
    EXPECT_EQ(engine.eval("later:actorID()"), "9");
    // The world holds a bare pointer to its listener, and the local one is destroyed before the
    // engine at the end of the test. Putting back the world's own listener keeps that pointer from
    // dangling.
    world->SetContactListener(engine.worldHandle("world")->contactListener);
    engine.mustRun("stepFor(world, 60)");
    EXPECT_NEAR(engine.number("select(2, box:position())"), 280, 1.0);
}

// Both worlds are valid and unlocked, so ownership is the sole reason to refuse. One call hands a
// body to the wrong world, the other a fixture to the wrong body, hence two reports.
TEST(PhysicsGuard, ObjectsOfAnotherOwnerAreRefused) {
    PhysicsEngine engine;
    engine.mustRun(R"(
        world = newWorld()
        other = newWorld()
        stranger = addBody(other, {actor = 7})
        body = addBody(world, {actor = 3})
        foreignFixture = addFixture(stranger, {fixtureID = 4})
    )");
    std::string text = engine.outputOf("world:destroyBody(stranger); body:destroyFixture(foreignFixture)");
    EXPECT_TRUE(onlyAssertionReports(text, 2));
    // The refused objects keep their handles and records, and both worlds still have one body. A
    // destruction that went halfway would show up in one of these values.
    EXPECT_EQ(engine.eval("stranger:actorID()"), "7");
    EXPECT_EQ(engine.eval("foreignFixture:fixtureID()"), "4");
    EXPECT_EQ(engine.world("other")->GetBodyCount(), 1);
    EXPECT_EQ(engine.world("world")->GetBodyCount(), 1);
}

// Box2D clones the definition's shape when it makes a fixture, so a definition with no shape has
// to be stopped before that point. The body must end up without any fixture.
TEST(PhysicsGuard, AFixtureWithoutShapeIsRefused) {
    PhysicsEngine engine;
    engine.mustRun("world = newWorld(); body = addBody(world, {noFixture = true})");
    std::string text = engine.outputOf("made = body:createFixture(physics.FixtureDefinition.new())");
    EXPECT_TRUE(onlyAssertionReports(text, 1));
    EXPECT_EQ(engine.eval("made"), "nil");
    EXPECT_EQ(engine.body("body")->GetFixtureList(), nullptr);
}

// What counts is the number of vertices left after Box2D has welded close points and built the
// hull. Four points in a row pass a simple count of three but reduce to the two at the ends.
TEST(PhysicsGuard, PolygonsWithFewerThanThreeUsableVerticesAreRefused) {
    const char* vertexLists[] = {
        "",                                  // an empty polygon
        "{0, 0}, {10, 0}",                   // two vertices
        "{0, 0}, {10, 0}, {20, 0}, {30, 0}", // all on one line
        "{0, 0}, {0.01, 0}, {0, 0.01}",      // welded into one point
    };
    for (const char* vertices : vertexLists) {
        SCOPED_TRACE(vertices);
        PhysicsEngine engine;
        // The vertices are added before the output is captured, so the single report below belongs
        // to making the fixture. With the empty text the loop runs zero times and the polygon has
        // no vertices at all.
        engine.mustRun(std::string("world = newWorld(); body = addBody(world, {noFixture = true}); "
                                   "shape = physics.PolygonShape:new(); "
                                   "for _, v in ipairs({") +
                       vertices + "}) do shape:addVertex(v[1], v[2]) end");
        std::string text = engine.outputOf("made = addFixture(body, {shape = shape})");
        EXPECT_TRUE(onlyAssertionReports(text, 1));
        EXPECT_EQ(engine.eval("made"), "nil");
        EXPECT_EQ(engine.body("body")->GetFixtureList(), nullptr);
    }
}

// Box2D's default limit is eight vertices. The loop fills it with a regular octagon of radius 20,
// one corner every 45 degrees, starting at (20, 0).
TEST(PhysicsGuard, ANinthVertexIsIgnoredWithOneReport) {
    PhysicsEngine engine;
    engine.mustRun(R"(
        world = newWorld(0)
        shape = physics.PolygonShape:new()
        for i = 0, 7 do
            local angle = i * math.pi / 4
            shape:addVertex(20 * math.cos(angle), 20 * math.sin(angle))
        end
    )");
    // The extra point lies far outside the octagon, so if it replaced a corner or widened the
    // hull, the shape would differ clearly. It has to be dropped with one report, leaving the
    // eight earlier vertices usable.
    std::string text = engine.outputOf("shape:addVertex(500, 500)");
    EXPECT_TRUE(onlyAssertionReports(text, 1));
    EXPECT_EQ(engine.polygon("shape")->m_count, 8);
    engine.mustRun("body = addBody(world, {type = 0, noFixture = true})");
    EXPECT_EQ(engine.eval("body:createFixture(fixtureDefinition({shape = shape})) ~= nil"), "true");
    // The body was made without a fixture, so the head of its fixture list is the new one. Its
    // shape is the fixture's own copy, and Validate checks that this copy is convex.
    const auto* made = static_cast<b2PolygonShape*>(engine.body("body")->GetFixtureList()->GetShape());
    EXPECT_EQ(made->m_count, 8);
    EXPECT_TRUE(made->Validate());
}

// The same square is dropped twice, once built as a box and once from its corners, each time in a
// world of its own, so neither run can disturb the other.
TEST(PhysicsGuard, APolygonFromVerticesCollidesLikeTheSameBox) {
    PhysicsEngine engine;
    engine.mustRun(R"(
        function restingPlace(shape)
            local world = newWorld()
            addGround(world, {masks = {2}})
            local box = addBody(world, {x = 240, y = 100, categories = {2}, shape = shape})
            stepFor(world, 180)
            local x, y = box:position()
            return x, y, box:angle(), box:mass()
        end
        polygon = physics.PolygonShape:new()
        -- clockwise, and not starting at a corner Box2D would pick
        for _, v in ipairs({{10, -10}, {10, 10}, {-10, 10}, {-10, -10}}) do polygon:addVertex(v[1], v[2]) end
        bx, by, bangle, bmass = restingPlace(boxShape(10, 10))
        px, py, pangle, pmass = restingPlace(polygon)
    )");
    // Checked first because the comparisons below would also hold for two shapes that both fell
    // past the ground.
    EXPECT_NEAR(engine.number("by"), 280, 1.0);
    EXPECT_FLOAT_EQ(engine.number("pmass"), engine.number("bmass"));
    // Position and angle get a small tolerance, since another order of the corners may change
    // rounding in the solver. The masses come from the same 20 by 20 area and are compared as
    // nearly equal floats.
    EXPECT_NEAR(engine.number("px"), engine.number("bx"), 0.05);
    EXPECT_NEAR(engine.number("py"), engine.number("by"), 0.05);
    EXPECT_NEAR(engine.number("pangle"), engine.number("bangle"), 1e-3);
}

} // namespace
} // namespace lk::test
