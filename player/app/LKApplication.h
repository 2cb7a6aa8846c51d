#pragma once
// The application object: the main loop on the main thread (SDL events, the main
// run loop's work and timers, redraws) and termination.
#include <SDL2/SDL.h>

#include <atomic>
#include <functional>

namespace lk {

class Application {
public:
    static Application& shared();

    // Makes the main run loop wake the SDL loop with a user event.
    void installRunLoopWakeUp();
    // Runs until terminate; each round hands events to onEvent and then calls
    // onIdle, which returns how long the loop may sleep (negative: until woken).
    void run(const std::function<void(const SDL_Event&)>& onEvent, const std::function<double()>& onIdle);
    // From any thread: ends the main loop.
    void terminate(int status = 0);
    // Terminates after delay seconds.
    void terminateAfter(double seconds, int status = 0);
    bool isTerminating() const { return terminating_.load(); }
    int status() const { return status_.load(); }

private:
    void wake();

    std::atomic<bool> terminating_{false};
    std::atomic<int> status_{0};
    std::atomic<bool> wakePending_{false};
    uint32_t wakeEvent_ = 0;
};

} // namespace lk
