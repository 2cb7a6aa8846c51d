#pragma once
// An animation that sets a numeric property of a target, found by key, from a
// start value to an end value as it progresses.
#include <atomic>
#include <mutex>
#include <string>

#include "platform/animation/Animation.h"

class LKKeyedAnimation : public lk::Animation {
public:
    // Start value 0, end value 1; the target is retained. Returns this object.
    LKKeyedAnimation* initWithDurationAnimationCurveTargetKey(double duration, uint32_t curve,
                                                              lk::Object* target, const std::string& key);

    float startValue() const { return startValue_; }
    void setStartValue(float value) { startValue_ = value; }
    float endValue() const { return endValue_; }
    void setEndValue(float value) { endValue_ = value; }
    lk::Ref<lk::Object> target() const;
    std::string key() const;

    // Records the progress, then sets the target's key to the value at that progress.
    void setCurrentProgress(float progress) override;

    // Registers LKKeyedAnimation (and NSAnimation under it) with the runtime.
    static void registerClass();

private:
    mutable std::mutex mutex_; // guards target_ and key_: frames may run on another thread
    lk::Ref<lk::Object> target_;
    std::string key_;
    std::atomic<float> startValue_{0.0f};
    std::atomic<float> endValue_{1.0f};
};
