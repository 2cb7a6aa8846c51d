// The physics module's surface: class tables, handles, units and defaults.
#include <gtest/gtest.h>

#include "tests/engine/physics/PhysicsTestSupport.h"
#include "tests/support/Capture.h"

namespace lk::test {
namespace {

// At the comparison the stack holds the physics table, the class table, the metatable and __index,
// so -3 is the class table: handles look up their methods in the same table that scripts see. The
// ASSERT_TRUE checks end the test before a missing table is indexed, which would raise outside a
// protected call.
TEST(PhysicsModule, OpensSevenClassesWithRegistryMetatables) {
    PhysicsEngine engine;
    struct ClassCase {
        const char* name;
        const char* metatable;
        // Whether the metatable has a __gc function. Body and Fixture have none: in Box2D the
        // world owns its bodies and a body its fixtures, so collecting a handle must not destroy
        // them.
        bool finalised;
    };
    const ClassCase cases[] = {
        {"World", "physics.WorldMT", true},
        {"BodyDefinition", "physics.BodyDefMT", true},
        {"Body", "physics.BodyMT", false},
        {"FixtureDefinition", "physics.FixtureDefMT", true},
        {"Fixture", "physics.FixtureMT", false},
        {"PolygonShape", "physics.PolygonShapeMT", true},
        {"CircleShape", "physics.CircleShapeMT", true},
    };
    lua_State* L = engine.L();
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.name);
        lua_getglobal(L, "physics");
        lua_getfield(L, -1, c.name);
        ASSERT_TRUE(lua_istable(L, -1));
        luaL_getmetatable(L, c.metatable);
        ASSERT_TRUE(lua_istable(L, -1));
        lua_getfield(L, -1, "__index");
        EXPECT_TRUE(lua_rawequal(L, -1, -3));
        lua_getfield(L, -2, "__gc");
        EXPECT_EQ(lua_isfunction(L, -1), c.finalised);
        lua_settop(L, 0);
    }
    EXPECT_EQ(engine.eval("type(physics.Body.createFixture)"), "function");
}

// Two handles to one body are different Lua values that lead to the same b2Body. A script that
// keys a table by one handle will not find the entry through another.
TEST(PhysicsModule, EveryCallMakesANewBodyHandle) {
    PhysicsEngine engine;
    engine.mustRun(
        "world = newWorld(); body = addBody(world, {}); fixture = body:createFixture(fixtureDefinition({}))");
    EXPECT_EQ(engine.eval("fixture:body() == fixture:body()"), "false");
    engine.mustRun("bodyHandle = fixture:body()");
    EXPECT_EQ(engine.body("bodyHandle"), engine.body("body"));
}

// One metre is 50 pixels. position() converts back to pixels but worldCenter() hands out metres,
// so the same body gives px = 100 and cx = 2. The results are kept in Lua globals because the
// script moves the body at its end.
TEST(PhysicsModule, PositionsAndVelocitiesRoundTripInPixels) {
    PhysicsEngine engine;
    engine.mustRun(R"(
        world = newWorld(0)
        body = addBody(world, {x = 100, y = 50})
        px, py = body:position()
        cx, cy = body:worldCenter()
        body:setLinearVelocity(50, 0)
        vx, vy = body:linearVelocity()
        ground = addBody(world, {type = 0, x = 0, y = 400})
        ground:setLinearVelocity(50, 0)
        gx, gy = ground:linearVelocity()
        body:setPositionAndAngle(-30, 20, 0.5)
        qx, qy = body:position()
    )");
    EXPECT_FLOAT_EQ(engine.number("px"), 100);
    EXPECT_FLOAT_EQ(engine.number("py"), 50);
    EXPECT_FLOAT_EQ(engine.number("cx"), 2); // metres
    EXPECT_FLOAT_EQ(engine.number("cy"), 1);
    EXPECT_FLOAT_EQ(engine.body("body")->GetPosition().x, -0.6f);
    EXPECT_FLOAT_EQ(engine.number("vx"), 50);
    EXPECT_FLOAT_EQ(engine.number("vy"), 0);
    EXPECT_FLOAT_EQ(engine.number("gx"), 0); // static bodies do not move
    EXPECT_FLOAT_EQ(engine.number("qx"), -30);
    EXPECT_FLOAT_EQ(engine.number("qy"), 20);
    EXPECT_FLOAT_EQ(engine.number("body:angle()"), 0.5f);
}

// Gravity is divided by 50 like a length, so 600 becomes 12 m/s^2. The second step adds to the
// velocity left by the first: -200 px/s^2 for 0.1 s takes 20 off 60 and leaves 40.
TEST(PhysicsModule, GravityIsGivenInPixelsPerSecondSquared) {
    PhysicsEngine engine;
    engine.mustRun(R"(
        world = newWorld(600)
        body = addBody(world, {})
        world:step(0.1, 8, 3)
        _, v1 = body:linearVelocity()
        world:setGravity(0, -200)
        world:step(0.1, 8, 3)
        _, v2 = body:linearVelocity()
    )");
    EXPECT_FLOAT_EQ(engine.world("world")->GetGravity().y, -4.0f);
    EXPECT_NEAR(engine.number("v1"), 60, 1e-3); // 12 m/s^2 for 0.1 s, in pixels
    EXPECT_NEAR(engine.number("v2"), 40, 1e-3);
}

// setFriction divides by 50, so 1 is stored as 0.02, while restitution, density and the angular
// values pass through unchanged. A script that wants a Box2D friction of 0.2 has to pass 10.
TEST(PhysicsModule, FrictionIsScaledLikeALengthAndOtherPropertiesAreNot) {
    PhysicsEngine engine;
    engine.mustRun(R"(
        world = newWorld()
        body = addBody(world, {noFixture = true})
        definition = fixtureDefinition({density = 3})
        definition:setFriction(1)
        definition:setRestitution(0.5)
        fixture = body:createFixture(definition)
        body:setAngularVelocity(2)
        body:setAngularDamping(0.25)
    )");
    b2Fixture* fixture = engine.fixture("fixture");
    EXPECT_FLOAT_EQ(fixture->GetFriction(), 0.02f);
    EXPECT_FLOAT_EQ(fixture->GetRestitution(), 0.5f);
    EXPECT_FLOAT_EQ(fixture->GetDensity(), 3.0f);
    EXPECT_FLOAT_EQ(engine.number("body:mass()"), 3 * 0.4f * 0.4f); // a 20 px square is 0.4 m wide
    EXPECT_FLOAT_EQ(engine.number("body:angularVelocity()"), 2);
    EXPECT_FLOAT_EQ(engine.number("body:angularDamping()"), 0.25f);
}

// The defaults are Box2D's own and bypass the setters' scaling: friction starts at 0.2, although
// setFriction(0.2) would store 0.004.
TEST(PhysicsModule, DefinitionsStartWithBox2DDefaults) {
    PhysicsEngine engine;
    engine.mustRun("body = physics.BodyDefinition.new(); fixture = physics.FixtureDefinition.new()");
    const b2BodyDef* body = engine.bodyDefinition("body");
    EXPECT_EQ(body->type, b2_staticBody);
    EXPECT_TRUE(body->allowSleep && body->awake && body->enabled && !body->bullet && !body->fixedRotation);
    const b2FixtureDef* fixture = engine.fixtureDefinition("fixture");
    EXPECT_EQ(fixture->shape, nullptr);
    EXPECT_FLOAT_EQ(fixture->friction, 0.2f);
    EXPECT_EQ(fixture->filter.categoryBits, 1);
    EXPECT_EQ(fixture->filter.maskBits, 0xFFFF);
    EXPECT_TRUE(fixtureRecordOf(fixture)->collisionMaskCategories.empty());
}

// Numbers lose their fraction first, so 2.9 counts as 2. 3 and -1 lie outside 0 to 2 and leave the
// type as it was. Text that is not a number acts as 0 and so sets static instead of being ignored.
TEST(PhysicsModule, SetTypeIgnoresUnknownValues) {
    PhysicsEngine engine;
    const std::pair<const char*, b2BodyType> cases[] = {
        {"0", b2_staticBody},    {"1", b2_kinematicBody},  {"2", b2_dynamicBody},  {"2.9", b2_dynamicBody},
        {"3", b2_kinematicBody}, {"-1", b2_kinematicBody}, {"'x'", b2_staticBody},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        // Starts from kinematic so that "unchanged" and "static" differ.
        engine.mustRun(std::string("definition = physics.BodyDefinition:new(); definition:setType(1); "
                                   "definition:setType(") +
                       value + ")");
        EXPECT_EQ(engine.bodyDefinition("definition")->type, expected);
    }
}

// The 60 steps make up one second, so the kinematic body covers 60 px, from 100 to 160. Down is
// positive y: the dynamic body starts at y = 0 and falls more than 200 px.
TEST(PhysicsModule, DynamicBodiesFallKinematicOnesKeepTheirVelocityStaticOnesStay) {
    PhysicsEngine engine;
    engine.mustRun(R"(
        world = newWorld()
        static = addBody(world, {type = 0, x = 0, y = 0})
        kinematic = addBody(world, {type = 1, x = 100, y = 0})
        kinematic:setLinearVelocity(60, 0)
        dynamic = addBody(world, {type = 2, x = 200, y = 0})
        stepFor(world, 60)
    )");
    EXPECT_EQ(engine.eval("select(2, static:position())"), "0");
    EXPECT_NEAR(engine.number("kinematic:position()"), 160, 0.01);
    EXPECT_EQ(engine.eval("select(2, kinematic:position())"), "0");
    EXPECT_GT(engine.number("select(2, dynamic:position())"), 200);
}

// Zero and negative half extents are both raised to 0.5 px, or 0.01 m, so the corners lie at plus
// or minus 0.01 and the polygon still encloses an area.
TEST(PhysicsModule, SetAsBoxNeverGoesBelowHalfAPixel) {
    PhysicsEngine engine;
    engine.mustRun(R"(
        world = newWorld(0)
        shape = physics.PolygonShape:new()
        shape:setAsBox(0, -5)
        body = addBody(world, {type = 0, shape = shape})
    )");
    const b2PolygonShape* shape = engine.polygon("shape");
    ASSERT_EQ(shape->m_count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(std::abs(shape->m_vertices[i].x), 0.01f);
        EXPECT_FLOAT_EQ(std::abs(shape->m_vertices[i].y), 0.01f);
    }
}

// The shapes are centred on the body at (100, 100) and boxShape takes half extents, so the box
// ends at x = 110 and y = 105. The point (115, 115) is inside the circle's bounding square but
// about 21.2 px from its centre, beyond the radius of 20.
TEST(PhysicsModule, TestPointUsesPixels) {
    PhysicsEngine engine;
    engine.mustRun(R"(
        world = newWorld(0)
        body = addBody(world, {type = 0, x = 100, y = 100, noFixture = true})
        box = addFixture(body, {shape = boxShape(10, 5)})
        circle = addFixture(body, {shape = physics.CircleShape.new(20)})
    )");
    const std::pair<const char*, const char*> cases[] = {
        {"box:testPoint(109, 104)", "true"},     {"box:testPoint(111, 100)", "false"},
        {"box:testPoint(100, 106)", "false"},    {"circle:testPoint(100, 119)", "true"},
        {"circle:testPoint(115, 115)", "false"}, {"physics.CircleShape:new(20) ~= nil", "true"},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(engine.eval(expression), expected) << expression;
}

// applyForce scales the force by 1/50 but takes its point in metres, the unit that worldCenter
// returns. The 0.1 is therefore a 0.1 m arm, on which 10 N gives a torque of 1 N m in size. A
// point in pixels would lie far off the body and spin it.
TEST(PhysicsModule, ForceAtTheWorldCentreDoesNotSpinTheBody) {
    PhysicsEngine engine;
    engine.mustRun(R"(
        world = newWorld(0)
        centred = addBody(world, {x = 100, y = 100})
        cx, cy = centred:worldCenter()
        centred:applyForce(500, 0, cx, cy)
        offset = addBody(world, {x = 300, y = 100})
        ox, oy = offset:worldCenter()
        offset:applyForce(500, 0, ox, oy + 0.1)
        world:step(STEP, 8, 3)
    )");
    EXPECT_FLOAT_EQ(engine.number("centred:angularVelocity()"), 0);
    EXPECT_GT(engine.number("centred:linearVelocity()"), 0);
    EXPECT_NE(engine.number("offset:angularVelocity()"), 0);
    // 500 px-scaled units = 10 N on 0.16 kg for 1/60 s.
    EXPECT_NEAR(engine.number("centred:linearVelocity()"), 10 / 0.16 / 60 * 50, 0.01);
}

// settle builds a new world on each call, so runs share no state and equal counts give equal text.
// Nine significant digits are enough to tell 32-bit floats apart, so small differences are not
// rounded away.
TEST(PhysicsModule, IterationCountsAreTruncated) {
    PhysicsEngine engine;
    // A stack of boxes settles differently with different solver iterations.
    engine.mustRun(R"(
        function settle(velocityIterations, positionIterations)
            local world = newWorld()
            addGround(world, {masks = {2}})
            local boxes = {}
            for i = 1, 6 do
                boxes[i] = addBody(world, {x = 240 + i, y = 290 - 21 * i, categories = {2}, masks = {1, 2}})
            end
            for _ = 1, 30 do world:step(STEP, velocityIterations, positionIterations) end
            local text = {}
            for i, box in ipairs(boxes) do
                local x, y = box:position()
                text[i] = string.format("%.9g %.9g %.9g", x, y, box:angle())
            end
            return table.concat(text, " ")
        end
    )");
    std::string truncated = engine.eval("settle(3.9, 2.2)");
    EXPECT_EQ(truncated, engine.eval("settle(3, 2)"));
    // Without this check the one above would also pass if the counts had no effect at all. It
    // rules out rounding up as well.
    EXPECT_NE(truncated, engine.eval("settle(4, 3)"));
}

// The bad arguments are handles of another class, a plain table, a number, or none at all. Such a
// call must raise no error, print nothing and return nothing useful.
TEST(PhysicsModule, WrongOrMissingHandlesAreIgnored) {
    PhysicsEngine engine;
    engine.mustRun("world = newWorld(); body = addBody(world, {}); definition = fixtureDefinition({})");
    const char* calls[] = {
        "physics.World.step(body, STEP, 8, 3)",
        "physics.World.createBody(world, definition)",
        "physics.World.destroyBody(world, definition)",
        "physics.World.step()",
        "physics.Body.position(world)",
        "physics.Body.createFixture(definition, body)",
        "physics.Body.destroyFixture(body, body)",
        "physics.Body.actorID({})",
        "physics.Fixture.fixtureID(body)",
        "physics.Fixture.body(42)",
        "physics.FixtureDefinition.setShape(definition, body)",
        "physics.PolygonShape.addVertex(definition, 1, 2)",
        "physics.BodyDefinition.setActorID(definition, 3)",
    };
    CapturedOutput output = captureStdout();
    // The extra parentheses adjust the call to exactly one value, so a function that returns no
    // values still evaluates to nil.
    for (const char* call : calls) EXPECT_EQ(engine.eval(std::string("(") + call + ")"), "nil") << call;
    EXPECT_EQ(output.text(), "");
    // createBody given a fixture definition added no body, and destroyBody given one removed none.
    EXPECT_EQ(engine.world("world")->GetBodyCount(), 1);
}

} // namespace
} // namespace lk::test
