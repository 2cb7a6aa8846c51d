#pragma once
// How the player ends: the process simply ends, without tearing down the engine
// state, but nothing a game wrote or played is lost on the way.
class LuaState;

namespace lk {

// Waits for the script's lock (so a Lua call under way, an error report among them,
// finishes and no script writes meanwhile), flushes every XML file
// writer and every stdio stream (files scripts opened with io.open among them),
// closes the sound device so that a file output is complete, then ends with status.
[[noreturn]] void quitProcess(int status, LuaState* state);

} // namespace lk
