#pragma once
// A window manager of a few lines for tests, on a thread of the test: it maps and
// places windows as asked, announces itself as desktop window managers do, and
// honours _NET_WM_STATE_FULLSCREEN by covering the screen and restoring after.
#include <atomic>
#include <string>
#include <thread>

namespace lk::test {

class TinyWindowManager {
public:
    explicit TinyWindowManager(const std::string& display);
    ~TinyWindowManager();
    TinyWindowManager(const TinyWindowManager&) = delete;
    TinyWindowManager& operator=(const TinyWindowManager&) = delete;

    // Whether it took the display's window management.
    bool ok() const { return ok_; }

private:
    void run(void* display);

    std::atomic<bool> stop_{false};
    bool ok_ = false;
    std::thread thread_;
};

} // namespace lk::test
