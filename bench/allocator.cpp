// Lua workloads on the pool allocator (LK_NewState(1)) against the system
// allocator (LK_NewState(0)).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench/support/RatioReporter.h"
#include "engine/core/LKState.h"

namespace {

// Times four Lua functions in engine states made with flag 1 and with flag 0, and has the paired
// results reported as ratios. newState loads this script into a state, runWorkload times repeated
// calls of one global function in it, and LK_WORKLOAD registers both variants of a name. The
// functions are found by name at run time, so a name given to the macro must be defined in the
// script.
const char* workloads = R"(
function tableChurn()
  local keep = {}
  for i = 1, 2000 do
    local t = {i, i + 1, x = i, y = i * 2}
    keep[(i % 64) + 1] = t
  end
  return #keep
end

function stringBuilding()
  local parts = {}
  for i = 1, 500 do parts[#parts + 1] = "item" .. i .. ":" .. (i * 3) end
  return #table.concat(parts, ",")
end

function closures()
  local sum = 0
  for i = 1, 2000 do
    local f = function(x) return x + i end
    sum = sum + f(1)
  end
  return sum
end

function mixed()
  local objects = {}
  for i = 1, 300 do
    objects[i] = setmetatable({name = "actor" .. i, pos = {x = i, y = -i}}, {__index = function() return 0 end})
  end
  return #objects
end
)";

// The caller owns the state and ends it with LK_DestroyState. A script that fails to load aborts
// the program, since no workload could then be called.
LK_State* newState(int flag) {
    LK_State* state = LK_NewState(flag);
    luaL_openlibs(state->lua);
    if (luaL_dostring(state->lua, workloads) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(state->lua, -1));
        std::abort();
    }
    return state;
}

// One state serves the whole loop, so garbage left by earlier calls can be collected during later
// ones and count in their time. Creating and destroying the state fall outside the timed loop.
void runWorkload(benchmark::State& bench, const char* function, int flag) {
    LK_State* state = newState(flag);
    lua_State* L = state->lua;
    for (auto _ : bench) {
        lua_getglobal(L, function);
        lua_call(L, 0, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        // Keeps the stack level; otherwise each iteration would leave one result on it.
        lua_pop(L, 1);
    }
    LK_DestroyState(state);
}

// LK_WORKLOAD(closures) defines closures_pool and closures_system and registers them as
// closures/pool and closures/system. The suffixes must match the pair given in main.
#define LK_WORKLOAD(name)                                                                                    \
    void name##_pool(benchmark::State& s) { runWorkload(s, #name, 1); }                                      \
    void name##_system(benchmark::State& s) { runWorkload(s, #name, 0); }                                    \
    BENCHMARK(name##_pool)->Name(#name "/pool");                                                             \
    BENCHMARK(name##_system)->Name(#name "/system");

LK_WORKLOAD(tableChurn)
LK_WORKLOAD(stringBuilding)
LK_WORKLOAD(closures)
LK_WORKLOAD(mixed)

} // namespace

int main(int argc, char** argv) { return lk::bench::runWithRatios(argc, argv, {{"pool", "system"}}); }
