#include "player/app/LKTickSession.h"

#include <utility>

#include "platform/threading/Log.h"

namespace lk {

TickSession& TickSession::shared() {
    static TickSession* session = new TickSession; // ticks may run during static destruction
    return *session;
}

void TickSession::setFixedStep(bool paced) {
    fixedStep_ = true;
    paced_ = paced;
}

bool TickSession::recordTo(const std::string& path, std::string* error) {
    if (!recorder_.open(path, error)) return false;
    recording_ = true;
    return true;
}

void TickSession::replay(std::vector<LKInputEvent> events, long graceTicks) {
    replayEvents_ = std::move(events);
    replayNext_ = 0;
    replaying_ = true;
    replayEndTick_ = (replayEvents_.empty() ? 0 : replayEvents_.back().tick) + graceTicks;
}

void TickSession::screenshotAt(long tick, const std::string& path) {
    std::lock_guard lock(screenshotMutex_);
    screenshots_.emplace(tick, path);
}

void TickSession::quitAfterTicks(long ticks) { quitAfterTicks_ = ticks; }

void TickSession::setDelivery(std::function<void(const LKInputEvent&)> deliver) {
    deliver_ = std::move(deliver);
}

void TickSession::setOnEnd(std::function<void()> end) { end_ = std::move(end); }

void TickSession::submit(LKInputEvent event) {
    if (replaying_) return;
    std::lock_guard lock(pendingMutex_);
    pending_.push_back(std::move(event));
}

void TickSession::deliver(const LKInputEvent& event) {
    if (recording_) recorder_.write(event);
    if (deliver_) deliver_(event);
}

long TickSession::beginTick() {
    long done = ticksDone_.load();
    if (replaying_) {
        while (replayNext_ < replayEvents_.size() && replayEvents_[replayNext_].tick <= done)
            deliver(replayEvents_[replayNext_++]);
    } else {
        std::vector<LKInputEvent> due;
        {
            std::lock_guard lock(pendingMutex_);
            due.swap(pending_);
        }
        for (LKInputEvent& event : due) {
            event.tick = done;
            deliver(event);
        }
    }
    return ticksStarted_.fetch_add(1) + 1;
}

void TickSession::endTick() {
    long done = ticksDone_.fetch_add(1) + 1;
    bool over = (quitAfterTicks_ >= 0 && done >= quitAfterTicks_) || (replaying_ && done >= replayEndTick_);
    if (over && !ended_.exchange(true) && end_) end_();
}

std::vector<std::string> TickSession::takeScreenshotsDue() {
    long started = ticksStarted_.load();
    std::vector<std::string> due;
    std::lock_guard lock(screenshotMutex_);
    while (!screenshots_.empty() && screenshots_.begin()->first <= started) {
        due.push_back(screenshots_.begin()->second);
        screenshots_.erase(screenshots_.begin());
    }
    return due;
}

void TickSession::noteScreenshotFailed(const std::string& path) {
    logFormat("cannot write the screenshot %s", path.c_str());
    screenshotFailed_.store(true);
}

std::vector<std::string> TickSession::screenshotsNotTaken() const {
    std::lock_guard lock(screenshotMutex_);
    std::vector<std::string> paths;
    for (const auto& [tick, path] : screenshots_) paths.push_back(path);
    return paths;
}

} // namespace lk
