/*
 * Binds the selectors that Lua scripts use to the C++ methods of Probe, and keeps the shared
 * instance and the thread id that bridge tests read back.
 */
#include "tests/engine/bridge/BridgeTest.h"

#include <mutex>

#include "platform/runtime/ClassDef.h"

namespace lk::test {

std::atomic<std::thread::id> Probe::lastThread{};

Probe* Probe::shared() {
    // The detached reference stays in a static, so repeated calls return the same instance.
    static Probe* probe = lk::make<Probe>().detach();
    return probe;
}

void Probe::noteThread() { lastThread.store(std::this_thread::get_id()); }

void registerTestClasses() {
    static std::once_flag once;
    // Several suites ask for registration, but the class must be defined once per process.
    std::call_once(once, [] {
        ClassDef<Probe>("Probe")
            .classMethod("shared", &Probe::shared)
            .classMethod("noteThread", &Probe::noteThread)
            .method("twice:", &Probe::twice)
            .method("plusOne:", &Probe::plusOne)
            .method("half:", &Probe::half)
            .method("third:", &Probe::third)
            .method("truth", &Probe::truth)
            .method("withPointer:value:", &Probe::withPointer)
            .method("echo:", &Probe::echo)
            .method("classOf:", &Probe::classOf)
            .method("pair:with:", &Probe::pair);
    });
}

} // namespace lk::test
