#include "player/app/LKFrameStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

double percentile(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty()) return 0;
    size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

double ms(double seconds) { return seconds * 1000.0; }

} // namespace

void LKFrameStats::frameShown(double seconds) {
    std::lock_guard lock(mutex_);
    ++frames_;
    if (last_ >= 0) intervals_.push_back(seconds - last_);
    last_ = seconds;
}

LKFrameStats::Summary LKFrameStats::summary(double timerInterval) const {
    Summary result;
    std::vector<double> sorted;
    {
        std::lock_guard lock(mutex_);
        result.frames = frames_;
        sorted = intervals_;
    }
    std::sort(sorted.begin(), sorted.end());
    result.p50 = percentile(sorted, 0.50);
    result.p95 = percentile(sorted, 0.95);
    result.p99 = percentile(sorted, 0.99);
    result.longest = sorted.empty() ? 0 : sorted.back();
    result.late = static_cast<size_t>(
        std::count_if(sorted.begin(), sorted.end(), [&](double i) { return i > 1.5 * timerInterval; }));
    return result;
}

std::string LKFrameStats::text(const Summary& s) {
    char line[256];
    std::snprintf(
        line, sizeof(line),
        "frames: %zu, interval p50 %.2f ms, p95 %.2f ms, p99 %.2f ms, longest %.2f ms, late frames %zu\n",
        s.frames, ms(s.p50), ms(s.p95), ms(s.p99), ms(s.longest), s.late);
    return line;
}

std::string LKFrameStats::json(const Summary& s, double timerInterval) {
    char text[512];
    std::snprintf(text, sizeof(text),
                  "{\"frames\": %zu, \"timer_interval_ms\": %.3f, \"p50_ms\": %.3f, \"p95_ms\": %.3f, "
                  "\"p99_ms\": %.3f, \"longest_ms\": %.3f, \"late_frames\": %zu}\n",
                  s.frames, ms(timerInterval), ms(s.p50), ms(s.p95), ms(s.p99), ms(s.longest), s.late);
    return text;
}
