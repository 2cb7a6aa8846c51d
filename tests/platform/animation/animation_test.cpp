#include "platform/animation/Animation.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace lk {
namespace {

// A fade as an application would write one: opacity from the progress, and a hook at the end.
class Fade : public Animation {
public:
    void setCurrentProgress(float progress) override {
        Animation::setCurrentProgress(progress);
        opacities.push_back(1 - progress);
    }
    void animationDidFinish(bool reachedEnd) override {
        finishes.push_back(reachedEnd);
        Animation::animationDidFinish(reachedEnd);
    }
    std::vector<float> opacities;
    std::vector<bool> finishes;
};

// Drives the main run loop the way the application's main loop does, until done or 5 s pass.
template <class Done> bool driveMainLoop(Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        RunLoop::main().runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(Animation, ANonblockingFadeOnTheMainLoopRunsToItsEnd) {
    for (float rate : {0.0f, 120.0f}) {
        auto fade = lk::make<Fade>();
        fade->initWithDurationAnimationCurve(0.08, AnimationLinear);
        fade->setFrameRate(rate);
        fade->setAnimationBlockingMode(AnimationNonblocking);
        fade->startAnimation();
        fade->startAnimation(); // running already: nothing
        EXPECT_TRUE(fade->isAnimating());
        EXPECT_GT(fade->retainCount(), 1u); // the run holds it too
        ASSERT_TRUE(driveMainLoop([&] { return !fade->finishes.empty(); })) << rate;
        EXPECT_EQ(fade->finishes, std::vector<bool>{true});
        EXPECT_FALSE(fade->isAnimating());
        EXPECT_EQ(fade->currentProgress(), 1.0f);
        ASSERT_GE(fade->opacities.size(), 2u) << rate;
        EXPECT_EQ(fade->opacities.back(), 0.0f);
        for (std::size_t i = 1; i < fade->opacities.size(); ++i)
            EXPECT_LE(fade->opacities[i], fade->opacities[i - 1]);
        RunLoop::main().runPending(); // the ended timer is dropped at the loop's next look
        EXPECT_EQ(fade->retainCount(), 1u);
    }
}

TEST(Animation, StoppingAndRestartingFromWhereItStopped) {
    auto fade = lk::make<Fade>();
    fade->initWithDurationAnimationCurve(0.2, AnimationLinear);
    fade->setAnimationBlockingMode(AnimationNonblocking);
    fade->startAnimation();
    ASSERT_TRUE(driveMainLoop([&] { return fade->currentProgress() >= 0.2f; }));
    fade->stopAnimation();
    EXPECT_EQ(fade->finishes, std::vector<bool>{false});
    float stoppedAt = fade->currentProgress();
    EXPECT_LT(stoppedAt, 1.0f);
    fade->startAnimation(); // resumes from the progress reached
    ASSERT_TRUE(driveMainLoop([&] { return fade->finishes.size() == 2; }));
    std::size_t firstOfSecondRun = 0;
    while (firstOfSecondRun < fade->opacities.size() && 1 - fade->opacities[firstOfSecondRun] <= stoppedAt)
        ++firstOfSecondRun;
    EXPECT_GT(firstOfSecondRun, 0u);
    EXPECT_EQ(fade->finishes, (std::vector<bool>{false, true}));
}

} // namespace
} // namespace lk
