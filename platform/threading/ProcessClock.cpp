#include "platform/threading/ProcessClock.h"

#include <atomic>
#include <chrono>

namespace lk {

namespace {

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr double notStarted = -1.0;
std::atomic<double> clockStart{notStarted};
std::atomic<bool> virtualClock{false};
std::atomic<double> virtualSeconds{0.0};

} // namespace

float processSeconds() {
    if (virtualClock.load()) return static_cast<float>(virtualSeconds.load());
    double now = monotonicSeconds();
    double start = clockStart.load();
    if (start < 0) {
        // The first caller sets the start; a caller that loses the race measures from it.
        if (clockStart.compare_exchange_strong(start, now)) return 0.0f;
    }
    return static_cast<float>(now - start);
}

void useVirtualProcessClock() {
    virtualSeconds.store(0.0);
    virtualClock.store(true);
}

bool processClockIsVirtual() { return virtualClock.load(); }

void advanceVirtualProcessClock(double seconds) {
    if (!virtualClock.load()) return;
    double now = virtualSeconds.load();
    while (!virtualSeconds.compare_exchange_weak(now, now + seconds)) {
    }
}

double virtualProcessSeconds() { return virtualSeconds.load(); }

double calendarSeconds() {
    if (virtualClock.load()) return static_cast<double>(virtualCalendarOrigin) + virtualSeconds.load();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace lk
