// Scenes that move, each beside its floor (the same quads sent straight to GL
// with no scene graph): sprites moved from Lua, Box2D bodies drawn as turned
// sprites, and labels whose strings change every frame. Each counts its GL
// calls in one more frame. The turned and spinning scenes, driven from C++,
// are timed with the other scene kinds in bench_scenegraph; their floors are here.
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/SceneFrames.h"
#include "engine/core/LKHostServices.h"
#include "engine/scenegraph/SGNode.h"
#include "engine/scenegraph/SGObject.h"
#include "engine/scenegraph/SGPort.h"
#include "player/classes/LKLabelAtlas.h"
#include "tests/engine/scenegraph/SpriteScenes.h"
#include "tests/support/Engine.h"

using lk::bench::countCalls;
using lk::bench::runFrames;
using lk::bench::window;

namespace {

// Builds the scene into a root node the script keeps in `root`; `frame(n)`
// changes what moves. The bench draws the root from C++.
const char* sceneScript = R"lua(
local sg = scenegraph
local sprite = sg.spriteNode
root = sg.renderEnvironmentNode.new()
local image = sg.image.new(textureName, 8, 8, 1, 1, false)
local sprites = {}

local function addSprite(x, y, width, height)
    local s = sprite.new()
    s:setValueForPort(image, sprite.image, true)
    s:setValueForPort(x, sprite.x, true)
    s:setValueForPort(y, sprite.y, true)
    s:setValueForPort(width, sprite.width, true)
    s:setValueForPort(height, sprite.height, true)
    root:addRenderNode(s)
    sprites[#sprites + 1] = s
    return s
end

function addStill(count)
    for i = 1, count do addSprite(i % 480, math.floor(i / 480) * 8 % 320, 8, 8) end
end

function buildMoving(count)
    for i = 1, count do addSprite(i % 480, math.floor(i / 480) * 8 % 320, 8, 8) end
    function frame(n)
        local x, y = sprite.x, sprite.y
        local sin, cos = math.sin, math.cos
        for i = 1, #sprites do
            local phase = 0.05 * n + i
            local s = sprites[i]
            s:setValueForPort(240 + 200 * sin(phase * 0.7), x, true)
            s:setValueForPort(160 + 140 * cos(phase * 1.3), y, true)
        end
    end
end

local bodies = {}
local starts = {}
function buildPhysics(columns, rows)
    world = physics.World:new(0, -500, true)
    -- Bodies collide only where a category and a mask meet: all share one,
    -- so the boxes land on the ground and on each other, as the floor's do.
    local groundDefinition = physics.BodyDefinition:new()
    groundDefinition:setPosition(240, 0)
    groundDefinition:addCollisionCategory(1)
    local ground = world:createBody(groundDefinition)
    local groundShape = physics.PolygonShape:new()
    groundShape:setAsBox(1000, 10)
    local groundFixture = physics.FixtureDefinition.new()
    groundFixture:setShape(groundShape)
    groundFixture:addCollisionMaskCategory(1)
    ground:createFixture(groundFixture)
    local boxDefinition = physics.BodyDefinition:new()
    boxDefinition:setType(2)
    boxDefinition:addCollisionCategory(1)
    local boxShape = physics.PolygonShape:new()
    boxShape:setAsBox(4, 4)
    local boxFixture = physics.FixtureDefinition.new()
    boxFixture:setShape(boxShape)
    boxFixture:setDensity(1)
    boxFixture:addCollisionMaskCategory(1)
    for row = 0, rows - 1 do
        for column = 0, columns - 1 do
            local x, y = 20 + column * 18 + row % 3, 30 + row * 12
            boxDefinition:setPosition(x, y)
            boxDefinition:setAngle(0.1 * column)
            local body = world:createBody(boxDefinition)
            body:createFixture(boxFixture)
            bodies[#bodies + 1] = body
            starts[#starts + 1] = {x, y, 0.1 * column}
            addSprite(x, y, 8, 8)
        end
    end
    function frame(n)
        -- The pile settles; start it again so that every frame has bodies moving.
        if n % 240 == 0 then
            for i = 1, #bodies do
                local start = starts[i]
                bodies[i]:setPositionAndAngle(start[1], start[2], start[3])
                bodies[i]:setLinearVelocity(0, 0)
                bodies[i]:setAwake(true)
            end
        end
        world:step(1 / 60, 8, 3)
        local x, y, angle = sprite.x, sprite.y, sprite.angle
        local degrees = 180 / math.pi
        for i = 1, #bodies do
            local body, s = bodies[i], sprites[i]
            local bx, by = body:position()
            s:setValueForPort(bx, x, true)
            s:setValueForPort(by, y, true)
            s:setValueForPort(body:angle() * degrees, angle, true)
        end
    end
end

function buildLabels(count)
    local label = sg.stringToImageNode
    local labels = {}
    for i = 1, count do
        local node = label.new()
        node:setValueForPort("Score 0", label.text, true)
        node:setValueForPort(12, label.size, true)
        local s = addSprite(12 + (i - 1) % 8 * 58, 8 + math.floor((i - 1) / 8) * 12.5, 0, 0)
        s:connectPortTo(sprite.image, node, label.image)
        s:connectPortTo(sprite.width, node, label.width)
        s:connectPortTo(sprite.height, node, label.height)
        labels[i] = node
    end
    function frame(n)
        local text = label.text
        for i = 1, #labels do
            labels[i]:setValueForPort("Score " .. (n * 7 + i * 13) % 100000, text, true)
        end
    end
end
)lua";

// An engine state holding one scene of the script above, drawn from C++.
class LuaScene {
public:
    explicit LuaScene(const std::string& build) : texture_(lk::scenes::patternTexture(0)) {
        lua_pushinteger(engine_.L(), static_cast<lua_Integer>(texture_));
        lua_setglobal(engine_.L(), "textureName");
        ok_ = engine_.run(sceneScript) && engine_.run(build);
        if (!ok_) return;
        lua_getglobal(engine_.L(), "root");
        root_ = static_cast<SGNode*>(*static_cast<SGObject**>(lua_touserdata(engine_.L(), -1)));
        lua_pop(engine_.L(), 1);
    }
    ~LuaScene() { glDeleteTextures(1, &texture_); }
    LuaScene(const LuaScene&) = delete;
    LuaScene& operator=(const LuaScene&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return engine_.lastError(); }
    SGNode* root() const { return root_; }
    lua_State* L() const { return engine_.L(); }
    bool run(const std::string& code) { return engine_.run(code); }

    void frame(int n) {
        lua_State* L = engine_.L();
        lua_getglobal(L, "frame");
        lua_pushinteger(L, n);
        if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    }

private:
    lk::test::Engine engine_;
    GLuint texture_;
    bool ok_ = false;
    SGNode* root_ = nullptr;
};

void runLuaScene(benchmark::State& state, const std::string& build, int items) {
    window();
    LuaScene scene(build);
    if (!scene.ok()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    scene.frame(0);
    scene.root()->compute();
    int frames = runFrames(state, scene.root(), [&scene](int n) { scene.frame(n + 1); });
    countCalls(state, scene.root(), items, [&] { scene.frame(frames + 1); });
}

void BM_MovedFromLua(benchmark::State& state) {
    auto count = static_cast<int>(state.range(0));
    runLuaScene(state, "buildMoving(" + std::to_string(count) + ")", count);
}
BENCHMARK(BM_MovedFromLua)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PhysicsAsSprites(benchmark::State& state) { runLuaScene(state, "buildPhysics(25, 20)", 500); }
BENCHMARK(BM_PhysicsAsSprites)->Unit(benchmark::kMillisecond);

// range(1) 0 gives every label a texture of its own, as before the atlas.
void BM_ChangingLabels(benchmark::State& state) {
    auto count = static_cast<int>(state.range(0));
    lk::LKLabelAtlasSetEnabled(state.range(1) != 0);
    runLuaScene(state, "buildLabels(" + std::to_string(count) + ")", count);
    lk::LKLabelAtlasSetEnabled(true);
}
BENCHMARK(BM_ChangingLabels)
    ->ArgNames({"labels", "atlas"})
    ->Args({200, 1})
    ->Args({200, 0})
    ->Unit(benchmark::kMillisecond);

// Memory of sprites a script makes, each with its image, size and place set,
// drawn once: the second range(0) sprites against the first, so that what
// the engine holds anyway does not count. Heap is what the C++ side holds
// (nodes, ports, the batch), Lua what the collector counts (handles, the
// script's table), resident the process's resident set, the GL driver's
// buffers for a frame of that many quads included.
long residentBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

struct MemoryUse {
    long heap, lua, resident;
};

void BM_ScriptSpriteMemory(benchmark::State& state) {
    window();
    auto count = static_cast<int>(state.range(0));
    MemoryUse perSprite{};
    for (auto _ : state) {
        LuaScene scene("addStill(" + std::to_string(count) + ")");
        if (!scene.ok()) {
            state.SkipWithError(scene.error().c_str());
            return;
        }
        auto measure = [&] {
            scene.root()->compute();
            glFinish();
            lua_State* L = scene.L();
            lua_gc(L, LUA_GCCOLLECT, 0);
            long lua = 1024L * lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0);
            return MemoryUse{lk::test::liveBytes.load(), lua, residentBytes()};
        };
        MemoryUse first = measure();
        scene.run("addStill(" + std::to_string(count) + ")");
        MemoryUse second = measure();
        perSprite = {(second.heap - first.heap) / count, (second.lua - first.lua) / count,
                     (second.resident - first.resident) / count};
    }
    if (lk::test::countingAllocations) state.counters["heap/sprite"] = double(perSprite.heap);
    state.counters["lua/sprite"] = double(perSprite.lua);
    state.counters["resident/sprite"] = double(perSprite.resident);
}
BENCHMARK(BM_ScriptSpriteMemory)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The floors: textured quads turned by angle (none when zero), one
// glBegin/glEnd each, corners computed here.
void drawQuad(float x, float y, float halfWidth, float halfHeight, float degrees, float s, float t) {
    float radians = degrees * 0.017453292f;
    float c = std::cos(radians);
    float n = std::sin(radians);
    const float offsets[4][2] = {{-halfWidth, -halfHeight},
                                 {halfWidth, -halfHeight},
                                 {halfWidth, halfHeight},
                                 {-halfWidth, halfHeight}};
    const float texels[4][2] = {{0, 0}, {s, 0}, {s, t}, {0, t}};
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
        glTexCoord2f(texels[k][0], texels[k][1]);
        glVertex2f(x + c * offsets[k][0] - n * offsets[k][1], y + n * offsets[k][0] + c * offsets[k][1]);
    }
    glEnd();
}

struct FloorTexture {
    FloorTexture() : name(lk::scenes::patternTexture(0)) {
        glEnable(GL_TEXTURE_RECTANGLE_ARB);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
    }
    ~FloorTexture() { glDeleteTextures(1, &name); }
    GLuint name;
};

void BM_MovedQuadsWithoutSceneGraph(benchmark::State& state) {
    window();
    FloorTexture texture;
    auto count = static_cast<int>(state.range(0));
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < count; ++i) {
            float phase = 0.05f * float(frame) + float(i);
            drawQuad(240 + 200 * std::sin(phase * 0.7f), 160 + 140 * std::cos(phase * 1.3f), 4, 4, 0, 8, 8);
        }
        glFinish();
    }
}
BENCHMARK(BM_MovedQuadsWithoutSceneGraph)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_TurnedQuadsWithoutSceneGraph(benchmark::State& state) {
    window();
    FloorTexture texture;
    auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            float halfWidth = 0.5f * (5 + float(i % 5) * 2.5f);
            float halfHeight = 0.5f * (4 + float(i % 3) * 3);
            drawQuad(6.25f + float(i * 37 % 468), 5.5f + float(i * 23 % 310), halfWidth, halfHeight,
                     float(i) * 7.3f - 400, 8, 8);
        }
        glFinish();
    }
}
BENCHMARK(BM_TurnedQuadsWithoutSceneGraph)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Box2D stepped directly, its bodies drawn as turned quads.
void BM_PhysicsQuadsWithoutSceneGraph(benchmark::State& state) {
    window();
    FloorTexture texture;
    b2World world(b2Vec2(0, -10));
    b2BodyDef groundDefinition;
    world.CreateBody(&groundDefinition);
    b2PolygonShape groundShape;
    groundShape.SetAsBox(20, 0.2f);
    world.GetBodyList()->CreateFixture(&groundShape, 0);
    b2BodyDef boxDefinition;
    boxDefinition.type = b2_dynamicBody;
    b2PolygonShape boxShape;
    boxShape.SetAsBox(0.08f, 0.08f);
    std::vector<std::pair<b2Body*, b2Vec2>> boxes;
    for (int row = 0; row < 20; ++row) {
        for (int column = 0; column < 25; ++column) {
            b2Vec2 start(0.02f * float(20 + column * 18 + row % 3), 0.02f * float(30 + row * 12));
            boxDefinition.position = start;
            boxDefinition.angle = 0.1f * float(column);
            b2Body* body = world.CreateBody(&boxDefinition);
            body->CreateFixture(&boxShape, 1);
            boxes.emplace_back(body, start);
        }
    }
    int frame = 0;
    for (auto _ : state) {
        if (++frame % 240 == 0) {
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                boxes[i].first->SetTransform(boxes[i].second, 0.1f * float(i % 25));
                boxes[i].first->SetLinearVelocity(b2Vec2(0, 0));
                boxes[i].first->SetAwake(true);
            }
        }
        world.Step(1.0f / 60, 8, 3);
        for (auto& [body, start] : boxes) {
            b2Vec2 p = body->GetPosition();
            drawQuad(50 * p.x, 50 * p.y, 4, 4, body->GetAngle() * 57.29578f, 8, 8);
        }
        glFinish();
    }
}
BENCHMARK(BM_PhysicsQuadsWithoutSceneGraph)->Unit(benchmark::kMillisecond);

// The labels' floor: each frame the same strings rendered to images by the
// host's text service and drawn as quads, one texture each.
void BM_LabelQuadsWithoutSceneGraph(benchmark::State& state) {
    window();
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    auto count = static_cast<int>(state.range(0));
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 1; i <= count; ++i) {
            std::string text = "Score " + std::to_string((frame * 7 + i * 13) % 100000);
            SGImage* image = LKImageFromString(text.c_str(), "LucidaGrande", 12, 1);
            if (!image) continue;
            glBindTexture(GL_TEXTURE_RECTANGLE_ARB, image->textureName);
            drawQuad(12 + float((i - 1) % 8 * 58), 8 + float((i - 1) / 8) * 12.5f, 0.5f * float(image->width),
                     0.5f * float(image->height), 0, float(image->width), float(image->height));
            image->release();
        }
        glFinish();
    }
}
BENCHMARK(BM_LabelQuadsWithoutSceneGraph)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
