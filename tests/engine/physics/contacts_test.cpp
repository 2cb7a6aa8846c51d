// Collision filtering from the records, and the contact callbacks into Lua.
#include <gtest/gtest.h>

#include "engine/core/LKState.h"
#include "engine/physics/lkContactListener.h"
#include "tests/engine/physics/PhysicsTestSupport.h"
#include "tests/support/Capture.h"

namespace lk::test {
namespace {

// Writes the values as a Lua table constructor: {7, 1} becomes "{7,1,}" and no values become "{}".
// Lua accepts the trailing comma, so the last element needs no special case.
std::string luaList(std::initializer_list<int> values) {
    std::string text = "{";
    for (int value : values) text += std::to_string(value) + ",";
    return text + "}";
}

// Categories are given to the bodies and masks to their fixtures. The initializer_list members do
// not own their numbers; those live as long as the array of cases that was initialized with them,
// so pass a case by reference and do not keep a copy beyond that array.
struct FilterCase {
    const char* name;
    int groundFixtureID, boxFixtureID;
    std::initializer_list<int> groundCategories, groundMasks, boxCategories, boxMasks;
    bool collides;
};

// Drops a box (actor 2) onto the ground (actor 1) and tells whether it stayed on it.
bool boxLandsOnGround(PhysicsEngine& engine, const FilterCase& c) {
    // The box's x and y are fixed and the options under test are pasted in as Lua text. The
    // objects stay in globals so that the caller's engine can still read them after the script has
    // ended.
    engine.mustRun(
        "world = newWorld(); ground = addGround(world, {fixtureID = " + std::to_string(c.groundFixtureID) +
        ", categories = " + luaList(c.groundCategories) + ", masks = " + luaList(c.groundMasks) +
        "}); box = addBody(world, {actor = 2, x = 240, y = 250, fixtureID = " +
        std::to_string(c.boxFixtureID) + ", categories = " + luaList(c.boxCategories) +
        ", masks = " + luaList(c.boxMasks) + "}); stepFor(world, 90)");
    // position() returns x and y, and select(2, ...) picks y, which grows downwards. A box held by
    // the ground rests with its centre near 280, while one that passed through is beyond 290 after
    // 90 steps.
    return engine.number("select(2, box:position())") < 290;
}

// Two conditions must hold together: the fixture IDs are equal, and at least one fixture's mask
// names a category of the other fixture's body. One direction is enough, so either mask may be
// empty, but not both.
TEST(PhysicsFilter, CollideWhenIDsMatchAndAMaskNamesTheOtherBodysCategory) {
    // In "one of several" the box's mask {7, 1} and the ground's categories {5, 1, 9} share 1,
    // which is enough. In "masks name no category of the other" each mask names its own body's
    // category, which does not count.
    const FilterCase cases[] = {
        {"box mask names the ground", 1, 1, {1}, {}, {2}, {1}, true},
        {"ground mask names the box", 1, 1, {1}, {2}, {2}, {}, true},
        {"both ways", 3, 3, {1}, {2}, {2}, {1}, true},
        {"one of several", 1, 1, {5, 1, 9}, {}, {2}, {7, 1}, true},
        {"fixture IDs differ", 1, 2, {1}, {2}, {2}, {1}, false},
        {"sensor ID against another", 2, 1, {1}, {2}, {2}, {1}, false},
        {"masks name no category of the other", 1, 1, {1}, {1}, {2}, {2}, false},
        {"empty lists", 1, 1, {}, {}, {}, {}, false},
        {"categories but no masks", 1, 1, {1}, {}, {2}, {}, false},
    };
    // A new engine per case keeps the globals of one scene out of the next. The trace puts the
    // case's name into a failure message, and EXPECT lets the remaining cases run.
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsEngine engine;
        EXPECT_EQ(boxLandsOnGround(engine, c), c.collides);
    }
}

// Lists behave as multisets. Adding 2 twice and removing it once leaves one 2, so the first box
// lands; the next removal takes the last one, and the removal after that finds nothing and has no
// effect.
TEST(PhysicsFilter, CategoryListsKeepDuplicatesAndRemoveOneAtATime) {
    PhysicsEngine engine;
    // Every call of drop makes a new box, so its result shows the lists as they are at that
    // moment. Boxes from earlier drops stay in the world, but with category 2 and empty masks they
    // cannot hold up a later one.
    engine.mustRun(R"(
        function drop(world)
            local box = addBody(world, {actor = 2, x = 240, y = 250, categories = {2}})
            stepFor(world, 90)
            return select(2, box:position()) < 290
        end
        world = newWorld()
        ground = addGround(world, {categories = {1}, masks = {}})
        groundFixture = ground:createFixture(fixtureDefinition({shape = boxShape(240, 10)}))
        groundFixture:addCollisionMaskCategory(2)
        groundFixture:addCollisionMaskCategory(2)
        groundFixture:removeCollisionMaskCategory(2)
        first = drop(world)
        groundFixture:removeCollisionMaskCategory(2)
        groundFixture:removeCollisionMaskCategory(2)
        second = drop(world)
        ground:addCollisionCategory(2)
        ground:addCollisionCategory(2)
        ground:removeCollisionCategory(2)
        third = drop(world)   -- the box's own mask is empty: the ground's categories do not matter
    )");
    EXPECT_EQ(engine.eval("first"), "true");
    EXPECT_EQ(engine.eval("second"), "false");
    EXPECT_EQ(engine.eval("third"), "false");
    // The native record is read directly because no collision would show the difference between
    // one 2 and two. It started as {1}, got 2 twice and lost one, which leaves {1, 2}.
    EXPECT_EQ(lkActorRecord(engine.body("ground"))->collisionCategories, (lkCategoryList{1, 2}));
}

// Two bodies that touch through fixtures of ID 1; each may also carry a sensor
// fixture (ID 2) that collides with nothing.
void buildSensorScene(PhysicsEngine& engine, bool groundSensor, bool boxSensor) {
    // The two flags are passed as Lua globals in a script of their own, so the scene below can
    // stay one constant text.
    engine.mustRun(std::string("groundSensor, boxSensor = ") + (groundSensor ? "true" : "false") + ", " +
                   (boxSensor ? "true" : "false"));
    // Masks {2} and {1} name each other's category, so the ID 1 fixtures collide in all variants.
    // The landing is noted before the box is destroyed, since its handle has no position
    // afterwards, and the destruction is what ends the contact.
    engine.mustRun(R"(
        world = newWorld()
        ground = addGround(world, {masks = {2}})
        box = addBody(world, {actor = 2, x = 240, y = 250, categories = {2}, masks = {1}})
        if groundSensor then addFixture(ground, {fixtureID = 2, sensor = true}) end
        if boxSensor then addFixture(box, {fixtureID = 2, sensor = true, shape = physics.CircleShape.new(3)}) end
        stepFor(world, 90)
        landed = select(2, box:position()) < 290
        world:destroyBody(box)
    )");
}

// An event names its fixtures as actor/fixture ID. The fixtures named are the ID 1 pair that
// touches, not the sensors, whose presence on both bodies decides whether the contact is reported.
// At the end the destroyed box's actor reads -1 while its fixture ID is still 1.
TEST(PhysicsContacts, OnlyContactsBetweenTwoBodiesWithSensorFixturesAreReported) {
    const std::tuple<bool, bool, const char*> cases[] = {
        {true, true, "began 1/1 2/1, ended 1/1 -1/1"},
        {true, false, ""},
        {false, true, ""},
        {false, false, ""},
    };
    for (const auto& [groundSensor, boxSensor, expected] : cases) {
        SCOPED_TRACE(std::to_string(groundSensor) + std::to_string(boxSensor));
        PhysicsEngine engine;
        buildSensorScene(engine, groundSensor, boxSensor);
        // The box has to land in all four cases. Without this check, an empty event list could
        // also mean that the bodies never touched.
        EXPECT_EQ(engine.eval("landed"), "true");
        // Fixture order is Box2D's; compare without it.
        std::string events = engine.eval("eventList()");
        if (events.find("began 2/1 1/1") != std::string::npos) {
            EXPECT_EQ(events, "began 2/1 1/1, ended -1/1 1/1");
        } else {
            EXPECT_EQ(events, expected);
        }
    }
}

// The order in which Box2D hands over the two fixtures is not fixed by the scene, so the test
// records the order of the begin event and demands the same one for the end.
TEST(PhysicsContacts, DestroyingABodyEndsItsContactsInTheBeginOrder) {
    PhysicsEngine engine;
    // The end handler is replaced after the landing, so it writes to its own globals and events
    // keeps just the begin. The destroying flag is true only around destroyBody; a handler that
    // ran later would see false.
    engine.mustRun(R"(
        buildLandingScene()
        stepFor(world, 90)
        began = events[1]
        function fixtureCollisionEnded(a, b)
            ended = describe(a) .. " " .. describe(b)
            endedInsideDestroy = destroying
        end
        destroying = true
        world:destroyBody(box)
        destroying = false
    )");
    std::string began = engine.eval("began");
    // ASSERT stops the test here, because the expected end below is derived from began and would
    // mean nothing for another value.
    ASSERT_TRUE(began == "began 1/2 2/2" || began == "began 2/2 1/2") << began;
    EXPECT_EQ(engine.eval("#events"), "1");
    // The side that belonged to the box now shows actor -1 with fixture ID 2, and it keeps its
    // place: "1/2 2/2" must end as "1/2 -1/2", and the swapped begin as "-1/2 1/2".
    EXPECT_EQ(engine.eval("ended"), began == "began 1/2 2/2" ? "1/2 -1/2" : "-1/2 1/2");
    EXPECT_EQ(engine.eval("endedInsideDestroy"), "true");
}

// Here the body survives and its fixture goes, so the end event reads 2/-1: the actor is still
// known and the fixture ID is not. With a whole body destroyed it is the other way round.
TEST(PhysicsContacts, DestroyingAFixtureEndsItsContacts) {
    PhysicsEngine engine;
    engine.mustRun(R"(
        buildLandingScene({noFixture = true})
        boxFixture = addFixture(box, {fixtureID = 2, masks = {1}})
        stepFor(world, 90)
        box:destroyFixture(boxFixture)
    )");
    // Both orders are accepted, but begin and end have to agree, so a begin in one order followed
    // by an end in the other fails.
    std::string events = engine.eval("eventList()");
    EXPECT_TRUE(events == "began 1/2 2/2, ended 1/2 2/-1" || events == "began 2/2 1/2, ended 2/-1 1/2")
        << events;
    EXPECT_EQ(engine.body("box")->GetFixtureList(), nullptr);
    // The method is called through the class table with the handle as its argument. The outer
    // parentheses turn a call without results into a single nil that can be evaluated.
    EXPECT_EQ(engine.eval("(physics.Fixture.fixtureID(boxFixture))"), "nil"); // the handle let go
}

// Box2D keeps a contact's fixture order for the contact's life; a contact of
// the same pair reported the other way round stands for a swapped report.
class ReportedContact : public b2Contact {
public:
    // Both child indices are 0 because the test's fixtures have single-child shapes. Evaluate is
    // pure virtual in Box2D and has to be defined, but these contacts are handed straight to the
    // listener and no world ever updates them.
    ReportedContact(b2Fixture* a, b2Fixture* b) : b2Contact(a, 0, b, 0) {}
    void Evaluate(b2Manifold*, const b2Transform&, const b2Transform&) override {}
};

// The listener counts the contacts of a pair whichever way round they come. Lua hears of the first
// begin and the last end: the count goes 1, 2, 1, 0, with calls at the first and last of these
// steps.
TEST(PhysicsContacts, EndsArriveInTheBeginOrderWhateverOrderBox2DReports) {
    PhysicsEngine engine;
    engine.mustRun(R"(
        world = newWorld(0)
        a = addBody(world, {actor = 1, noFixture = true})
        b = addBody(world, {actor = 2, x = 100, noFixture = true})
        fa = addFixture(a, {fixtureID = 2})
        fb = addFixture(b, {fixtureID = 2})
    )");
    b2Fixture* a = engine.fixture("fa");
    b2Fixture* b = engine.fixture("fb");
    // This listener is separate from the one the world owns. It is declared after the engine and
    // so destroyed before it, while the Lua state it was given still exists. The world is never
    // stepped, so the events come from the calls below.
    lkContactListener listener(engine.L());
    ReportedContact forward(a, b), backward(b, a);

    listener.BeginContact(&forward);
    listener.BeginContact(&backward); // counted, no second call
    listener.EndContact(&forward);
    EXPECT_EQ(engine.eval("eventList()"), "began 1/2 2/2");
    // The last end arrives as b, a but is announced as a, b, the order kept from the first begin.
    // Dropping to zero also removes the pair from the listener's count of touching pairs.
    listener.EndContact(&backward);
    EXPECT_EQ(engine.eval("eventList()"), "began 1/2 2/2, ended 1/2 2/2");
    EXPECT_EQ(listener.touchingPairCount(), 0u);

    // An end without a begin must not push a count below zero or call Lua. The following begin
    // then starts afresh and sets the new order b, a, which the end reported as a, b has to
    // follow.
    listener.EndContact(&forward); // never counted: ignored
    listener.BeginContact(&backward);
    listener.EndContact(&forward);
    EXPECT_EQ(engine.eval("eventList()"), "began 1/2 2/2, ended 1/2 2/2, began 2/2 1/2, ended 2/2 1/2");
}

TEST(PhysicsContacts, HandlerFailuresAreSwallowed) {
    // The list covers a missing handler, a value that cannot be called, an error with text, an
    // error whose value is a table without text, and a lookup that itself raises.
    const char* handlers[] = {
        "fixtureCollisionBegan = nil; fixtureCollisionEnded = nil",
        "fixtureCollisionBegan = 42",
        "function fixtureCollisionBegan() error('boom') end",
        "function fixtureCollisionBegan() error({}) end",
        // a strict globals table raises on the lookup of a missing handler
        "fixtureCollisionBegan = nil; fixtureCollisionEnded = nil; "
        "setmetatable(_G, {__index = function(_, name) error('undefined ' .. name) end})",
    };
    for (const char* handler : handlers) {
        SCOPED_TRACE(handler);
        PhysicsEngine engine;
        // The count is taken before the scene runs and compared afterwards, so the test does not
        // depend on what earlier tests in the same process have reported.
        uint64_t errorsBefore = LK_ReportedErrorCount();
        CapturedOutput out = captureStdout();
        CapturedOutput err = captureStderr();
        engine.mustRun(R"(
            buildLandingScene()
        )");
        // The handler is installed after the scene is built, because the strict globals table
        // would raise on any missing global that building it might look up.
        engine.mustRun(handler);
        engine.mustRun("stepFor(world, 90); world:destroyBody(box)");
        EXPECT_EQ(err.text(), "");
        EXPECT_EQ(out.text(), "");
        EXPECT_EQ(LK_ReportedErrorCount(), errorsBefore);
        // One body left means that the destruction went through to its end although a handler may
        // have failed inside it: the box is gone and the ground remains.
        EXPECT_EQ(engine.world("world")->GetBodyCount(), 1);
    }
}

// The end handler is defined after the contact has begun, and still it is the one called. The
// event count stays at 1 because the toolkit's own end handler has been replaced.
TEST(PhysicsContacts, HandlersAreLookedUpAtEachEvent) {
    PhysicsEngine engine;
    engine.mustRun(R"(
        buildLandingScene()
        stepFor(world, 90)
        function fixtureCollisionEnded() replaced = true end
        world:destroyBody(box)
    )");
    EXPECT_EQ(engine.eval("#events"), "1");
    EXPECT_EQ(engine.eval("replaced"), "true");
}

// Velocities may be changed while Box2D has the world locked, unlike bodies and fixtures. The
// handler finds the box by its actor ID because either argument may be the ground's fixture.
TEST(PhysicsContacts, HandlersMayReadAndChangeVelocities) {
    PhysicsEngine engine;
    engine.mustRun(R"(
        buildLandingScene()
        function fixtureCollisionBegan(a, b)
            local body = a:body():actorID() == 2 and a:body() or b:body()
            seenX, seenY = body:position()
            body:setLinearVelocity(0, -600)
        end
        stepFor(world, 30)
    )");
    EXPECT_GT(engine.number("seenY"), 250);
    // Upwards is negative y. The value is still below zero after the remaining steps, so the
    // velocity set inside the handler was kept by the step that called it.
    EXPECT_LT(engine.number("select(2, box:linearVelocity())"), 0); // bounced up
}

} // namespace
} // namespace lk::test
