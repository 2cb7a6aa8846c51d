// Frame pacing of the script's frame timer: a 60 Hz LKTimer on the Lua state's
// background thread calling an update that only notes its delta, for 10 s; and
// the bare run loop timer under it, with the same schedule and no Lua. Reported:
// the p50, p99 and largest |tick interval - 1/60 s|, in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "engine/bridge/LKLuaState.h"
#include "platform/threading/RunLoop.h"
#include "platform/threading/Thread.h"
#include "player/classes/PlayerClasses.h"

namespace {

constexpr double rate = 60;

void reportPacing(benchmark::State& state, std::vector<double> intervals) {
    std::vector<double> errors;
    for (double interval : intervals) errors.push_back(std::abs(interval - 1 / rate) * 1000);
    if (errors.empty()) {
        state.SkipWithError("no ticks");
        return;
    }
    std::sort(errors.begin(), errors.end());
    auto at = [&](double share) { return errors[static_cast<std::size_t>(share * (errors.size() - 1))]; };
    state.counters["ticks"] = static_cast<double>(errors.size());
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = errors.back();
}

const char* const script = R"(
    deltas, count = {}, 0
    function setLuaState(s) theState = s end
    function update(dt) count = count + 1 deltas[count] = dt end
    function startTimer()
        timer = luaObjc.class('LKTimer'):new()
        timer:release()
        timer:setLuaState_(theState)
        timer:startWithFramerate_luaFunction_(60, 'update')
    end
)";

// The engine script as a file in a folder of its own, removed with it.
class ScriptFile {
public:
    explicit ScriptFile(const char* text) {
        std::string pattern = (std::filesystem::temp_directory_path() / "lk-pacing-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        folder_ = pattern;
        std::ofstream(path()) << text;
    }
    ~ScriptFile() { std::filesystem::remove_all(folder_); }
    std::string path() const { return (folder_ / "engine.lua").string(); }

private:
    std::filesystem::path folder_;
};

void LKTimerPacing(benchmark::State& state) {
    lk::registerPlayerClasses();
    ScriptFile file(script);
    auto luaState = LKLuaState::initWithEnginePath(file.path(), std::nullopt);
    luaState->becomeMultiThreaded();
    luaState->callFunction("setLuaState", lk::Array::of(luaState.get()));
    std::vector<double> intervals;
    for (auto _ : state) {
        luaState->doStringOnBackgroundThread("startTimer()", true);
        std::this_thread::sleep_for(std::chrono::seconds(state.range(0)));
        luaState->doStringOnBackgroundThread("timer:freeTimer()", true);
        int count = std::stoi(luaState->evaluateExpression("count"));
        // The first delta counts from the start call, not from a tick.
        for (int i = 2; i <= count; ++i)
            intervals.push_back(std::stod(luaState->evaluateExpression("deltas[" + std::to_string(i) + "]")));
    }
    luaState->callFunction("setLuaState", nullptr);
    luaState->collectGarbage();
    luaState->becomeSingleThreaded();
    luaState->thread()->waitUntilFinished();
    reportPacing(state, std::move(intervals));
}
BENCHMARK(LKTimerPacing)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void RunLoopTimerPacing(benchmark::State& state) {
    std::vector<std::chrono::steady_clock::time_point> ticks;
    ticks.reserve(static_cast<std::size_t>(rate * static_cast<double>(state.range(0)) * 2));
    for (auto _ : state) {
        auto thread = lk::make<lk::Thread>(nullptr, [&](lk::Thread* self) {
            auto timer = self->runLoop().scheduleTimer(1 / rate, true, [&](lk::RunLoopTimer*) {
                ticks.push_back(std::chrono::steady_clock::now());
            });
            self->runLoop().runFor(static_cast<double>(state.range(0)));
            timer->invalidate();
        });
        thread->start();
        thread->waitUntilFinished();
    }
    std::vector<double> intervals;
    for (std::size_t i = 1; i < ticks.size(); ++i)
        intervals.push_back(std::chrono::duration<double>(ticks[i] - ticks[i - 1]).count());
    reportPacing(state, std::move(intervals));
}
BENCHMARK(RunLoopTimerPacing)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
