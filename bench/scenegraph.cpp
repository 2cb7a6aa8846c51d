// CPU cost of scene graph frames: computing an environment of sprites (half
// textured), a particle system, and marking downstream nodes dirty.
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "engine/scenegraph/nodes/SGParticleSystemNode.h"
#include "engine/scenegraph/nodes/SGRenderEnvironmentNode.h"
#include "engine/scenegraph/nodes/SGSimpleNodes.h"
#include "engine/scenegraph/nodes/SGSpriteNode.h"
#include "platform/window/HiddenGLWindow.h"
#include "tests/support/AllocationCounter.h"

using lk::test::allocations;
using lk::test::countingAllocations;
using lk::test::liveBytes;

namespace {

lk::HiddenGLWindow& window() {
    static lk::HiddenGLWindow w(480, 320);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 480, 0, 320, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return w;
}

void setNumber(SGPort& port, float number) {
    SGPortValue v{};
    v.number = number;
    port.setValue(v);
}

GLuint whiteTexture() {
    static const unsigned char texels[8 * 8 * 4] = {255};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    return name;
}

// One frame: computing the root environment, then waiting for GL to finish
// so queued drawing does not spill into the next frame.
void runFrames(benchmark::State& state, SGNode* root, const std::function<void(int)>& beforeFrame) {
    int frame = 0;
    long allocationsBefore = 0;
    for (auto _ : state) {
        if (frame == 1) allocationsBefore = allocations.load();
        beforeFrame(frame++);
        root->compute();
        glFinish();
    }
    if (countingAllocations) {
        state.counters["allocs/frame"] =
            frame > 1 ? double(allocations.load() - allocationsBefore) / (frame - 1) : 0.0;
    }
    state.counters["fps"] = benchmark::Counter(double(frame), benchmark::Counter::kIsRate);
}

void BM_SpriteFrame(benchmark::State& state) {
    window();
    auto count = static_cast<int>(state.range(0));
    auto* image = new SGImage(whiteTexture(), 8, 8, 8, 8, 1);
    auto* root = new SGRenderEnvironmentNode;
    for (int i = 0; i < count; ++i) {
        auto* sprite = new SGSpriteNode;
        setNumber(sprite->x, float(i % 480));
        setNumber(sprite->y, float((i / 480) * 8 % 320));
        setNumber(sprite->width, 8);
        setNumber(sprite->height, 8);
        if (i % 2) sprite->image.setImage(image);
        root->addNode(sprite);
        sprite->release();
    }
    root->compute(); // the first frame reads every input; later ones draw clean sprites
    runFrames(state, root, [](int) {});
    root->release();
    image->release();
}
BENCHMARK(BM_SpriteFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Heap bytes one sprite node holds once drawn, its place in the parent's list
// included: half of them textured, all fed through their own ports.
void BM_SpriteNodeMemory(benchmark::State& state) {
    window();
    auto count = static_cast<int>(state.range(0));
    auto* image = new SGImage(whiteTexture(), 8, 8, 8, 8, 1);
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
