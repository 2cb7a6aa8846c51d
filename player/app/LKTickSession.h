#pragma once
// What happens between the frame timer's ticks: virtual time (every tick one
// interval, back to back or paced to the wall clock), input handed to the script
// at tick boundaries (recorded, or replayed instead of the real input), frames
// written at given ticks, and the end after a number of ticks.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "player/app/LKInputRecording.h"

namespace lk {

class TickSession {
public:
    static TickSession& shared();

    // Configuration, before play starts.
    // Virtual time; paced: ticks keep to the wall clock instead of running back to back.
    void setFixedStep(bool paced);
    bool fixedStep() const { return fixedStep_; }
    bool paced() const { return paced_; }
    // False with error set when the file cannot be made.
    bool recordTo(const std::string& path, std::string* error);
    // The real input is ignored from now on; the session ends graceTicks after the last event.
    void replay(std::vector<LKInputEvent> events, long graceTicks);
    void screenshotAt(long tick, const std::string& path);
    void quitAfterTicks(long ticks);
    // How input reaches the script, and how the session ends (status 0).
    void setDelivery(std::function<void(const LKInputEvent&)> deliver);
    void setOnEnd(std::function<void()> end);

    // Whether input goes through the session rather than straight to the script.
    bool routesInput() const { return fixedStep_ || recording_ || replaying_; }
    // Any thread: input as the script would receive it now; handed over at the next
    // tick boundary (dropped while replaying).
    void submit(LKInputEvent event);

    // On the ticking thread, around the frame timer's call of the script: begin hands
    // over the input due and returns the tick's number (from 1).
    long beginTick();
    void endTick();
    // Whether the session has reached its last tick: no tick runs after it.
    bool ended() const { return ended_.load(); }
    long ticksDone() const { return ticksDone_.load(); }
    // The number of the tick running or run last (0 before the first).
    long ticksStarted() const { return ticksStarted_.load(); }

    // Any thread, before a frame is shown: the files the frame should be written to.
    std::vector<std::string> takeScreenshotsDue();
    // Notes a frame that could not be written; the player then ends with status 1.
    void noteScreenshotFailed(const std::string& path);
    bool screenshotFailed() const { return screenshotFailed_.load(); }
    // The screenshots asked for whose tick never came.
    std::vector<std::string> screenshotsNotTaken() const;

private:
    void deliver(const LKInputEvent& event);

    bool fixedStep_ = false;
    bool paced_ = false;
    bool recording_ = false;
    bool replaying_ = false;
    LKInputRecorder recorder_;
    std::vector<LKInputEvent> replayEvents_;
    std::size_t replayNext_ = 0;
    long replayEndTick_ = -1;
    long quitAfterTicks_ = -1;
    std::function<void(const LKInputEvent&)> deliver_;
    std::function<void()> end_;
    std::atomic<bool> ended_{false};

    std::mutex pendingMutex_;
    std::vector<LKInputEvent> pending_;
    std::atomic<long> ticksStarted_{0};
    std::atomic<long> ticksDone_{0};
    mutable std::mutex screenshotMutex_;
    std::multimap<long, std::string> screenshots_;
    std::atomic<bool> screenshotFailed_{false};
};

} // namespace lk
