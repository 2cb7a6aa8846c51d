// The demo game's play scene for 600 frames in attract mode, drawn into a
// hidden window: mean and 99th-percentile frame time, the share of a frame
// spent in each phase, and peak resident memory.
//
// Phases: "lua" is update(1/60): the script's game logic with the physics
// step, port updates and sound players; "scenegraph" is
// Renderer:updateCurrentView: computing the scene graph, which issues the
// GL commands; "gl" is glFinish, the GL driver working them off.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "engine/core/LKState.h"
#include "engine/core/lua.hpp"
#include "platform/window/HiddenGLWindow.h"
#include "player/classes/PlayerClasses.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs a whole game through its Lua globals and reads a steady clock between the phases of each
// frame. The setup script brings the game to its play scene and empties drawFrame, so that logic
// and drawing can be called apart. DemoPlayScene then calls update and benchRender through call,
// finishes GL, and stores the durations in lists from which the counters are worked out after the
// loop. BENCH_PROJECT has to be set before the setup script runs, because the script loads the
// project from it.
double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A negative argument, the default, means that the function is called without one. An error
// message is printed and popped, so the Lua stack is level again on both paths.
bool call(lua_State* L, const char* function, double argument = -1) {
    lua_getglobal(L, function);
    int arguments = 0;
    if (argument >= 0) {
        lua_pushnumber(L, lua_Number(argument));
        arguments = 1;
    }
    if (lua_pcall(L, arguments, 0, 0) != 0) {
        std::fprintf(stderr, "bench_demo: %s: %s\n", function, lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// BenchView has empty methods, so locking, flushing or invalidating it does nothing. drawFrame is
// replaced after play(), and benchRender is a global so that call can look it up by name.
const char* setup = R"(
    BenchView = {}
    function BenchView:lockContext() end
    function BenchView:unlockContext() end
    function BenchView:flushContext() end
    function BenchView:setNeedsDisplay() end
    setLuaState(nil)
    project = Project:new()
    project:load(BENCH_PROJECT)
    reset()
    Renderer:setView(BenchView)
    game:switchToScene("play")
    play()
    -- update draws each frame itself; here the drawing is timed on its own.
    function Renderer:drawFrame() end
    function benchRender() Renderer:updateCurrentView(BenchView) end
)";

void DemoPlayScene(benchmark::State& state) {
    const char* framesSetting = std::getenv("BENCH_DEMO_FRAMES");
    // BENCH_DEMO_FRAMES=60 runs one second of game time at 1/60 s a frame, where the default of
    // 600 runs ten.
    const int frames = framesSetting ? std::atoi(framesSetting) : 600;
    static lk::HiddenGLWindow window(480, 320);
    if (!window.ok()) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    lk::registerPlayerClasses();
    // Set before the engine state is created, so that it is in place for all the engine and script
    // code run below. The last argument overwrites a value inherited from the shell.
    setenv("LARKSPIN_DEMO_ATTRACT", "1", 1);
    std::string resources = std::string(LK_DEMO_BUNDLE) + "/Contents/Resources";
    std::vector<double> frameTimes, lua, graph, gl;
    for (auto _ : state) {
        LK_State* engine = LK_NewState(0);
        LK_Init(engine, (resources + "/engine64.luo").c_str(), nullptr);
        lua_State* L = engine->lua;
        lua_pushstring(L, (resources + "/Demo.gameproj").c_str());
        lua_setglobal(L, "BENCH_PROJECT");
        // The error text belongs to the Lua state, so it is handed over before that state is
        // destroyed.
        if (luaL_dostring(L, setup) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            LK_DestroyState(engine);
            return;
        }
        for (int frame = 0; frame < frames; ++frame) {
            // Neighbouring phases share a time stamp, so they add up to the frame time without
            // gaps. Stamps at 0, 4, 9 and 10 ms give phases of 4, 5 and 1 ms and a frame of 10 ms.
            // Storing the figures comes after the last stamp and is not counted.
            auto start = Clock::now();
            call(L, "update", 1.0 / 60);
            auto updated = Clock::now();
            call(L, "benchRender");
            auto drawn = Clock::now();
            glFinish();
            auto finished = Clock::now();
            lua.push_back(seconds(start, updated));
            graph.push_back(seconds(updated, drawn));
            gl.push_back(seconds(drawn, finished));
            frameTimes.push_back(seconds(start, finished));
        }
        LK_DestroyState(engine);
    }
    double total = std::accumulate(frameTimes.begin(), frameTimes.end(), 0.0);
    // Divides summed times rather than averaging each frame's ratio, so long frames weigh more.
    auto share = [&](const std::vector<double>& phase) {
        return std::accumulate(phase.begin(), phase.end(), 0.0) / total;
    };
    std::vector<double> sorted = frameTimes;
    std::sort(sorted.begin(), sorted.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["frames"] = double(frameTimes.size());
    state.counters["mean_ms"] = total / double(frameTimes.size()) * 1000;
    // The index is rounded down: 600 frames give 599 * 0.99 = 593.01, so element 593 is taken and
    // six frames are as slow or slower.
    state.counters["p99_ms"] = sorted[std::size_t(double(sorted.size() - 1) * 0.99)] * 1000;
    state.counters["lua_share"] = share(lua);
    state.counters["scenegraph_share"] = share(graph);
    state.counters["gl_share"] = share(gl);
    // Linux gives ru_maxrss in kilobytes. It is the high-water mark of the whole process, so
    // loading counts as well as the frames.
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024;
}

// One iteration already holds all the frames. The time the library prints includes engine start
// and loading, while the frame counters leave them out.
BENCHMARK(DemoPlayScene)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
