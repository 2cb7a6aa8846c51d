#include "player/app/LKQuit.h"

#include <cstdio>
#include <cstdlib>

#include "engine/audio/LKAudioContext.h"
#include "engine/audio/LKMusic.h"
#include "engine/bridge/LuaState.h"
#include "engine/xml/LKXMLWriter.h"
#include "platform/threading/Log.h"

namespace lk {

namespace {
// A script busy in a long loop delays the end by this much at most.
constexpr int scriptLockWaitMs = 2000;
} // namespace

void quitProcess(int status, LuaState* state) {
    bool scriptStopped = !state || state->tryLockState(scriptLockWaitMs);
    if (!scriptStopped) logLine("A script was still running at quit; its files are flushed as they stand");
    LKXMLFlushFileWriters();
    LKMusicShutdownShared();
    // A script still running may still be using the sound device.
    if (scriptStopped) LKAudioCloseSharedDevice();
    logFlushRepeats();
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace lk
