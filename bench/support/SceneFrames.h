#pragma once
// What the drawing benchmarks share: the hidden 480 x 320 window with a y-up
// pixel projection, timed frames, and the GL calls of one counted frame.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <functional>

#include "bench/support/GLCallCounter.h"
#include "engine/scenegraph/SGNode.h"
#include "platform/window/HiddenGLWindow.h"
#include "tests/support/AllocationCounter.h"

namespace lk::bench {

inline lk::HiddenGLWindow& window() {
    static lk::HiddenGLWindow w(480, 320);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 480, 0, 320, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return w;
}

// One frame: computing the root environment, then waiting for GL to finish
// so queued drawing does not spill into the next frame.
// Answers the number of frames run.
inline int runFrames(benchmark::State& state, SGNode* root, const std::function<void(int)>& beforeFrame) {
    int frame = 0;
    long allocationsBefore = 0;
    for (auto _ : state) {
        if (frame == 1) allocationsBefore = lk::test::allocations.load();
        beforeFrame(frame++);
        root->compute();
        glFinish();
    }
    if (lk::test::countingAllocations) {
        state.counters["allocs/frame"] =
            frame > 1 ? double(lk::test::allocations.load() - allocationsBefore) / (frame - 1) : 0.0;
    }
    state.counters["fps"] = benchmark::Counter(double(frame), benchmark::Counter::kIsRate);
    return frame;
}

// GL calls per drawn item in one more frame, after the timed ones.
inline void countCalls(benchmark::State& state, SGNode* root, int items,
                       const std::function<void()>& beforeFrame) {
    beforeFrame();
    glCalls = {};
    countingCalls = true;
    root->compute();
    countingCalls = false;
    glFinish();
    state.counters["gl/sprite"] = double(glCalls.total) / items;
    state.counters["state/sprite"] = double(glCalls.state) / items;
    state.counters["matrix/sprite"] = double(glCalls.matrix) / items;
    state.counters["draws/frame"] = double(glCalls.draws);
}

} // namespace lk::bench
