// Launch of larkspin-player on a minimal bundle: the time from starting the
// process to its first splash frame, and to the game's first update (the
// script ends the game there, so that is when the process exits). The fade
// takes 1 s of the second figure.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Runs the player as a child process on a throwaway bundle and derives two durations from
// wall-clock times. makeBundle writes the bundle with a script that ends the game at its first
// update. For each run BM_LaunchToFirstFrame notes the time, spawns the player with its error
// output sent to a log, waits for it to exit, and then searches the log for the splash time. The
// wait must come before the reading, because the log is complete only after the exit.
extern char** environ;

namespace {

// The tables offer empty functions, so start-up calls to them do no work. The timer is kept in a
// global, as a local would be open to collection once play returns.
const char* engineScript = R"(
function setLuaState(state) luaState = state end
Project = {new = function() return {load = function() end} end}
function reset() end
Renderer = {setView = function() end, updateCurrentView = function() end, removeCurrentView = function() end}
devices = {setScreenSize = function() end}
AssetManager = {freeGLAssets = function() end}
game = {attributes = {displaySize = {width = {_value = 480}, height = {_value = 320}}}}
function update() callbacks.gameDidEnd() end
function play()
  -- Without a timer class the game ends where play starts.
  local made, made_timer = pcall(function() return luaObjc.class("LKTimer"):alloc():init() end)
  if not made or not made_timer then return callbacks.gameDidEnd() end
  timer = made_timer
  timer:setLuaState_(luaState)
  timer:startWithFramerate_luaFunction_(60, "update")
end
)";

// The real-time clock is shared by all processes, so its values can be subtracted from a time that
// the child prints.
double now() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

std::filesystem::path makeBundle() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lk-bench-launch-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real directory name from
    // here on.
    if (!mkdtemp(pattern.data())) std::abort();
    std::filesystem::path resources = std::filesystem::path(pattern) / "Launch.app/Contents/Resources";
    // Creates the parents too, Resources among them, which must exist before the script can be
    // written there.
    std::filesystem::create_directories(resources / "launch.gameproj");
    // The temporary stream closes at the end of the statement, so the script is on file before a
    // player starts.
    std::ofstream(resources / "engine64.luo") << engineScript;
    return std::filesystem::path(pattern);
}

void BM_LaunchToFirstFrame(benchmark::State& state) {
    std::filesystem::path dir = makeBundle();
    std::string bundle = (dir / "Launch.app").string();
    std::string log = (dir / "stderr.txt").string();
    // Looks beside the running benchmark's own executable, so the working directory does not
    // matter.
    std::string player = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "larkspin-player";
    // Changes this process's environment, which the child receives through environ.
    setenv("LARKSPIN_TRACE_STARTUP", "1", 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    double splashTotal = 0, updateTotal = 0;
    int runs = 0;
    for (auto _ : state) {
        std::filesystem::remove(log);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only the child's descriptor 2 is redirected; this process keeps its own error output.
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string quitAfter = "5";
        char* argv[] = {player.data(), const_cast<char*>("--quit-after"), quitAfter.data(), bundle.data(),
                        nullptr};
        double start = now();
        pid_t pid = -1;
        if (posix_spawn(&pid, player.c_str(), &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start larkspin-player");
            break;
        }
        posix_spawn_file_actions_destroy(&actions);
        waitpid(pid, nullptr, 0);
        double end = now();
        state.SetIterationTime(end - start);
        std::ifstream in(log);
        double splash = 0;
        for (std::string line; std::getline(in, line);) {
            // The text searched for is 22 characters long, so the number starts at + 22. If
            // several lines match, the last one counts.
            auto at = line.find("first splash frame at ");
            if (at != std::string::npos) splash = std::atof(line.c_str() + at + 22);
        }
        // Zero stands for "not found", since a real clock reading is far above it.
        if (splash == 0) {
            state.SkipWithError("no splash frame traced");
            break;
        }
        // With a start at 100.0, a splash at 100.2 and an exit at 101.5, this run adds 0.2 s and
        // 1.5 s.
        splashTotal += splash - start;
        updateTotal += end - start;
        ++runs;
    }
    // Counts completed runs only, so a loop left early neither divides by zero nor distorts the
    // means.
    if (runs) {
        state.counters["first_splash_ms"] = 1000 * splashTotal / runs;
        state.counters["first_update_ms"] = 1000 * updateTotal / runs;
    }
    // Reached after an early break as well, so the bundle and log are removed either way.
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LaunchToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
