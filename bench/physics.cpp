// 500 dynamic boxes falling onto a static ground, stepped 600 times at 1/60 s:
// once from a Lua script through the physics module, once directly on Box2D.
// The difference is what the glue (handles, record filter, contact listener) costs.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <memory>

#include "engine/core/LKState.h"

namespace {

// Builds and steps one scene in two ways and reports the time and the final sum of box heights for
// each. These constants feed both sides: BM_LuaModule passes them to the script's run function,
// and BM_DirectBox2D uses them itself. The script works in pixels and the C++ scene in metres, 50
// pixels to the metre, so a change to one scene has to be converted for the other. Sums that lie
// close together show that both sides simulated much the same motion.
constexpr int columns = 25;
constexpr int rows = 20;
constexpr int steps = 600;
constexpr float timeStep = 1.0f / 60.0f;
// Box2D's solver passes per step. They affect both cost and result, so the two sides must use the
// same numbers.
constexpr int velocityIterations = 8;
constexpr int positionIterations = 3;

// The same scene in pixels; the box origins are those of the C++ scene below.
const char* luaScene = R"lua(
function run(columns, rows, steps, timeStep, velocityIterations, positionIterations)
    local world = physics.World:new(0, 500, true)

    local groundDefinition = physics.BodyDefinition:new()
    groundDefinition:setPosition(240, 600)
    groundDefinition:addCollisionCategory(1)
    local ground = world:createBody(groundDefinition)
    local groundShape = physics.PolygonShape:new()
    groundShape:setAsBox(1000, 10)
    local groundFixture = physics.FixtureDefinition.new()
    groundFixture:setShape(groundShape)
    groundFixture:setFixtureID(1)
    groundFixture:addCollisionMaskCategory(2)
    ground:createFixture(groundFixture)

    local boxDefinition = physics.BodyDefinition:new()
    boxDefinition:setType(2)
    boxDefinition:addCollisionCategory(2)
    local boxShape = physics.PolygonShape:new()
    boxShape:setAsBox(8, 8)
    local boxFixture = physics.FixtureDefinition.new()
    boxFixture:setShape(boxShape)
    boxFixture:setDensity(1)
    boxFixture:setFixtureID(1)
    boxFixture:addCollisionMaskCategory(1)
    boxFixture:addCollisionMaskCategory(2)
    local boxes = {}
    for row = 0, rows - 1 do
        for column = 0, columns - 1 do
            boxDefinition:setPosition(column * 20, row * 20)
            local box = world:createBody(boxDefinition)
            box:createFixture(boxFixture)
            boxes[#boxes + 1] = box
        end
    end

    for _ = 1, steps do
        world:step(timeStep, velocityIterations, positionIterations)
    end

    local heights = 0
    for _, box in ipairs(boxes) do heights = heights + select(2, box:position()) / 50 end
    return heights
end
)lua";

// The Lua state and the compiled script are shared by all iterations, while each call of run
// builds a world of its own.
void BM_LuaModule(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    LK_LoadLibs(L);
    if (luaL_dostring(L, luaScene) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    double heights = 0;
    for (auto _ : state) {
        lua_getglobal(L, "run");
        // The values go on the stack in the order of run's parameters, and their number must match
        // the 6 in lua_call.
        for (double value : {double(columns), double(rows), double(steps), double(timeStep),
                             double(velocityIterations), double(positionIterations)}) {
            lua_pushnumber(L, static_cast<lua_Number>(value));
        }
        lua_call(L, 6, 1);
        heights = lua_tonumber(L, -1);
        lua_pop(L, 1);
        // The world is local to run and out of reach once it returns. Collecting it with the timer
        // stopped keeps its release out of this iteration's time and out of the next one's.
        state.PauseTiming();
        lua_gc(L, LUA_GCCOLLECT, 0); // the world goes here
        state.ResumeTiming();
    }
    state.counters["sumOfHeights_m"] = heights;
    lua_close(L);
}

void BM_DirectBox2D(benchmark::State& state) {
    double heights = 0;
    for (auto _ : state) {
        // The script's gravity of 500 pixels/s² becomes 500 / 50 = 10 m/s². Positive y points
        // down.
        auto world = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
        world->SetAllowSleeping(true);

        // A b2BodyDef starts out static, which the ground keeps.
        b2BodyDef groundDefinition;
        // Pixels (240, 600) times 0.02 give (4.8, 12).
        groundDefinition.position.Set(4.8f, 12.0f);
        b2Body* ground = world->CreateBody(&groundDefinition);
        b2PolygonShape groundShape;
        // SetAsBox takes half sizes: the ground is 40 m wide and 0.4 m high, so its top lies at y
        // = 11.8.
        groundShape.SetAsBox(20.0f, 0.2f);
        ground->CreateFixture(&groundShape, 0.0f);

        b2BodyDef boxDefinition;
        boxDefinition.type = b2_dynamicBody;
        b2PolygonShape boxShape;
        boxShape.SetAsBox(0.16f, 0.16f);
        b2FixtureDef boxFixture;
        boxFixture.shape = &boxShape;
        boxFixture.density = 1.0f;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                // Boxes 0.32 m wide stand 0.4 m apart, leaving gaps of 0.08 m. The last one,
                // column 24 of row 19, starts at (9.6, 7.6), well above the ground.
                boxDefinition.position.Set(column * 20 * 0.02f, row * 20 * 0.02f);
                // The world owns the body, and CreateFixture copies the shape, so one definition
                // and one shape serve all 500 boxes.
                world->CreateBody(&boxDefinition)->CreateFixture(&boxFixture);
            }
        }

        for (int i = 0; i < steps; ++i) world->Step(timeStep, velocityIterations, positionIterations);

        heights = 0;
        for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
            // The body list includes the ground, which the script's sum leaves out.
            if (body != ground) heights += body->GetPosition().y;
        }
        // Destroying the world is left untimed, to match the paused collection in the Lua
        // benchmark.
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["sumOfHeights_m"] = heights;
}

// Each benchmark repeats its scene for at least three seconds, which evens out the noise between
// iterations.
BENCHMARK(BM_DirectBox2D)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_LuaModule)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
