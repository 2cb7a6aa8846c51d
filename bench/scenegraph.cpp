// Scene graph frames: the drawing scenes (sprites, particles, wrap and
// replicator) timed and with their GL calls counted, and the CPU cost of
// marking downstream nodes dirty.
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "bench/support/SceneFrames.h"
#include "engine/core/LKModules.h"
#include "engine/core/lua.hpp"
#include "engine/scenegraph/nodes/SGParticleSystemNode.h"
#include "engine/scenegraph/nodes/SGRenderEnvironmentNode.h"
#include "engine/scenegraph/nodes/SGSimpleNodes.h"
#include "engine/scenegraph/nodes/SGSpriteNode.h"
#include "platform/window/HiddenGLWindow.h"
#include "tests/engine/scenegraph/SpriteScenes.h"
#include "tests/support/AllocationCounter.h"

using lk::scenes::setNumber;
using lk::test::countingAllocations;
using lk::test::liveBytes;

using lk::bench::countCalls;
using lk::bench::runFrames;
using lk::bench::window;

namespace {

// A scene of range(0) sprites (or particles); the first frame reads every
// input, later ones draw clean sprites unless the scene moves them.
template <lk::scenes::Kind kind> void BM_Scene(benchmark::State& state) {
    window();
    lk::scenes::Scene scene(kind, static_cast<int>(state.range(0)));
    scene.advance(0);
    scene.root()->compute();
    int frames = runFrames(state, scene.root(), [&scene](int frame) { scene.advance(frame + 1); });
    countCalls(state, scene.root(), scene.count(), [&] { scene.advance(frames + 1); });
}
using lk::scenes::Kind;
BENCHMARK_TEMPLATE(BM_Scene, Kind::Grid)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Scene, Kind::Blocks)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Scene, Kind::Textured)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Scene, Kind::Moving)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Scene, Kind::Particles)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Scene, Kind::Wrap)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Scene, Kind::Replicator)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Scene, Kind::Turned)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Scene, Kind::Spinning)->Arg(5000)->Unit(benchmark::kMillisecond);

// Heap bytes one sprite node holds once drawn, its place in the parent's list
// included: half of them textured, all fed through their own ports.
void BM_SpriteNodeMemory(benchmark::State& state) {
    window();
    auto count = static_cast<int>(state.range(0));
    auto* image = new SGImage(lk::scenes::patternTexture(0), 8, 8, 8, 8, 1);
    double bytesPerSprite = 0;
    for (auto _ : state) {
        long before = liveBytes.load();
        auto* root = new SGRenderEnvironmentNode;
        for (int i = 0; i < count; ++i) {
            auto* sprite = new SGSpriteNode;
            setNumber(sprite->x, float(i % 480));
            setNumber(sprite->width, 8);
            if (i % 2) sprite->image.setImage(image);
            root->addNode(sprite);
            sprite->release();
        }
        root->compute();
        bytesPerSprite = double(liveBytes.load() - before) / count;
        state.PauseTiming();
        root->release();
        state.ResumeTiming();
    }
    if (countingAllocations) state.counters["bytes/sprite"] = bytesPerSprite;
    image->release();
}
BENCHMARK(BM_SpriteNodeMemory)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

// Heap bytes of a value node wired into a chain: an arithmetic node whose
// first input reads the output of the one before.
void BM_ArithmeticNodeMemory(benchmark::State& state) {
    auto count = static_cast<int>(state.range(0));
    double bytesPerNode = 0;
    for (auto _ : state) {
        long before = liveBytes.load();
        std::vector<SGArithmeticNode*> chain;
        chain.reserve(count);
        long reserved = liveBytes.load() - before;
        for (int i = 0; i < count; ++i) {
            auto* node = new SGArithmeticNode;
            if (i > 0) node->input1.connectTo(&chain.back()->output);
            chain.push_back(node);
        }
        bytesPerNode = double(liveBytes.load() - before - reserved) / count;
        state.PauseTiming();
        for (SGArithmeticNode* node : chain) node->release();
        state.ResumeTiming();
    }
    if (countingAllocations) state.counters["bytes/node"] = bytesPerNode;
}
BENCHMARK(BM_ArithmeticNodeMemory)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ParticleFrame(benchmark::State& state) {
    window();
    auto* root = new SGRenderEnvironmentNode;
    auto* particles = new SGParticleSystemNode;
    using ID = SGParticleSystemNode::PortID;
    SGPortValue v{};
    v.integer = static_cast<int32_t>(state.range(0));
    particles->portForID(ID::numParticlesID)->setValue(v);
    v.boolean = 1;
    particles->portForID(ID::spawnParticlesID)->setValue(v);
    v = {};
    v.color[0] = v.color[1] = v.color[2] = v.color[3] = 1;
    particles->portForID(ID::colorID)->setValue(v);
    particles->portForID(ID::colorTargetID)->setValue(v);
    const std::pair<ID, float> numbers[] = {{ID::xID, 240},        {ID::yID, 40},
                                            {ID::directionID, 90}, {ID::speedID, 100},
                                            {ID::gravityYID, -40}, {ID::lifetimeID, 3},
                                            {ID::lifestartID, 3},  {ID::sizeID, 4},
                                            {ID::sizeTargetID, 2}, {ID::sizeTransitionTimeID, 3}};
    for (auto [id, number] : numbers) setNumber(*particles->portForID(id), number);
    root->addNode(particles);
    particles->release();
    SGPort& time = *particles->portForID(ID::timeID);
    runFrames(state, root, [&time](int frame) { setNumber(time, 1 + frame / 60.0f); });
    root->release();
}
BENCHMARK(BM_ParticleFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

// The floor under the textured scene: the same quads sent straight to GL,
// one glBegin/glEnd each, with no scene graph and no state call.
void BM_TexturedQuadsWithoutSceneGraph(benchmark::State& state) {
    window();
    auto count = static_cast<int>(state.range(0));
    GLuint texture = lk::scenes::patternTexture(0);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            float x = float(i % 480) - 4;
            float y = float((i / 480) * 8 % 320) - 4;
            glBegin(GL_QUADS);
            glTexCoord2i(0, 0);
            glVertex2f(x, y);
            glTexCoord2i(8, 0);
            glVertex2f(x + 8, y);
            glTexCoord2i(8, 8);
            glVertex2f(x + 8, y + 8);
            glTexCoord2i(0, 8);
            glVertex2f(x, y + 8);
            glEnd();
        }
        glFinish();
    }
    glDeleteTextures(1, &texture);
}
BENCHMARK(BM_TexturedQuadsWithoutSceneGraph)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Script calls of node methods, each of which checks its handle: setting and
// reading a sprite's port from a Lua loop.
void BM_ScriptPortCalls(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaopen_scenegraph(L);
    lua_settop(L, 0);
    luaL_dostring(L, R"(
        local sprite = scenegraph.spriteNode.new()
        local x = sprite.x
        function calls(n)
            for i = 1, n do
                sprite:setValueForPort(i, x, true)
                sprite:valueForPort(x)
            end
        end
    )");
    for (auto _ : state) {
        lua_getglobal(L, "calls");
        lua_pushinteger(L, 1000);
        lua_call(L, 1, 0);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
    lua_close(L);
}
BENCHMARK(BM_ScriptPortCalls)->Unit(benchmark::kMicrosecond);

// Setting one port of a clean node whose output feeds many clean nodes: one
// walk that marks each of them dirty.
void BM_SetPortWithDownstream(benchmark::State& state) {
    auto* source = new SGArithmeticNode;
    std::vector<SGArithmeticNode*> downstream;
    for (int64_t i = 0; i < state.range(0); ++i) {
        auto* node = new SGArithmeticNode;
        node->input1.connectTo(&source->output);
        downstream.push_back(node);
    }
    float value = 0;
    for (auto _ : state) {
        state.PauseTiming();
        source->dirty = 0;
        for (SGArithmeticNode* node : downstream) node->dirty = 0;
        state.ResumeTiming();
        setNumber(source->input1, value += 1);
    }
    for (SGArithmeticNode* node : downstream) node->release();
    source->release();
}
BENCHMARK(BM_SetPortWithDownstream)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
