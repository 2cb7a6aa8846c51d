#include <gtest/gtest.h>

#include "player/app/LKFrameStats.h"

namespace {

TEST(FrameStats, SumsUpIntervalsAndLateFrames) {
    LKFrameStats stats;
    double t = 10.0;
    stats.frameShown(t);
    // 98 steady frames, one 30 ms hitch and one 50 ms stall.
    for (int i = 0; i < 98; ++i) stats.frameShown(t += 1.0 / 60);
    stats.frameShown(t += 0.030);
    stats.frameShown(t += 0.050);
    LKFrameStats::Summary s = stats.summary(1.0 / 60);
    EXPECT_EQ(s.frames, 101u);
    EXPECT_NEAR(s.p50, 1.0 / 60, 1e-9);
    EXPECT_NEAR(s.p95, 1.0 / 60, 1e-9);
    EXPECT_NEAR(s.p99, 0.030, 1e-9);
    EXPECT_NEAR(s.longest, 0.050, 1e-9);
    EXPECT_EQ(s.late, 2u);
}

TEST(FrameStats, NoFramesGiveZeros) {
    LKFrameStats::Summary s = LKFrameStats().summary(1.0 / 60);
    EXPECT_EQ(s.frames, 0u);
    EXPECT_EQ(s.longest, 0);
    EXPECT_EQ(LKFrameStats::json(s, 1.0 / 60),
              "{\"frames\": 0, \"timer_interval_ms\": 16.667, \"p50_ms\": 0.000, \"p95_ms\": 0.000, "
              "\"p99_ms\": 0.000, \"longest_ms\": 0.000, \"late_frames\": 0}\n");
}

} // namespace
