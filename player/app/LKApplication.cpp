#include "player/app/LKApplication.h"

#include <algorithm>
#include <chrono>

#include "platform/threading/RunLoop.h"

namespace lk {

Application& Application::shared() {
    static Application* application = new Application; // outlives static destruction
    return *application;
}

void Application::installRunLoopWakeUp() {
    if (wakeEvent_ == 0) wakeEvent_ = SDL_RegisterEvents(1);
    RunLoop::main().setWakeUp([this] { wake(); });
}

void Application::wake() {
    if (wakeEvent_ == 0 || wakeEvent_ == static_cast<uint32_t>(-1)) return;
    // One pending wake-up is enough: the loop runs everything queued when it wakes.
    if (wakePending_.exchange(true)) return;
    SDL_Event event{};
    event.type = wakeEvent_;
    // Before SDL's event queue exists nothing can be woken; the loop looks anyway when it starts.
    if (SDL_PushEvent(&event) != 1) wakePending_ = false;
}

void Application::terminate(int status) {
    status_ = status;
    terminating_ = true;
    wake();
}

void Application::terminateAfter(double seconds, int status) {
    RunLoop::main().scheduleTimer(seconds, false, [this, status](RunLoopTimer*) { terminate(status); });
}

void Application::run(const std::function<void(const SDL_Event&)>& onEvent,
                      const std::function<double()>& onIdle) {
    RunLoop& loop = RunLoop::main();
    double sleep = 0;
    while (!terminating_) {
        int timeoutMs = -1;
        if (sleep >= 0) timeoutMs = static_cast<int>(sleep * 1000.0 + 0.5);
        if (auto fire = loop.nextFireDate()) {
            auto until =
                std::chrono::duration_cast<std::chrono::milliseconds>(*fire - RunLoop::Clock::now()).count();
            int timerMs = static_cast<int>(std::max<long long>(0, until + 1));
            timeoutMs = timeoutMs < 0 ? timerMs : std::min(timeoutMs, timerMs);
        }
        SDL_Event event;
        bool got = timeoutMs < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeoutMs);
        while (got) {
            if (event.type == wakeEvent_) {
                wakePending_ = false;
            } else {
                onEvent(event);
            }
            got = SDL_PollEvent(&event);
        }
        loop.runPending();
        if (terminating_) break;
        sleep = onIdle();
    }
}

} // namespace lk
