#pragma once
// Frame statistics for game makers: the intervals between frames shown, summed
// up as percentiles, the longest, and how many exceeded 1.5 timer intervals.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

// Safe to use from several threads: frames are shown on whichever thread draws.
class LKFrameStats {
public:
    // Called once per frame shown, with a monotonic time in seconds.
    void frameShown(double seconds);

    struct Summary {
        size_t frames = 0;
        double p50 = 0, p95 = 0, p99 = 0, longest = 0; // seconds
        size_t late = 0;                               // intervals over 1.5 x the timer's
    };
    Summary summary(double timerInterval) const;

    static std::string text(const Summary& summary);
    static std::string json(const Summary& summary, double timerInterval);

private:
    mutable std::mutex mutex_; // guards the members below
    std::vector<double> intervals_;
    double last_ = -1;
    size_t frames_ = 0;
};
