#include "player/classes/LKKeyedAnimation.h"

#include "platform/runtime/ClassDef.h"
#include "platform/runtime/Number.h"
#include "platform/threading/Log.h"

namespace {

// Progress steps nested this deep are animations that set each other's (or their own)
// progress, which would never end.
constexpr int deepestNesting = 8;
thread_local int nesting = 0;

} // namespace

LKKeyedAnimation* LKKeyedAnimation::initWithDurationAnimationCurveTargetKey(double duration, uint32_t curve,
                                                                            lk::Object* target,
                                                                            const std::string& key) {
    initWithDurationAnimationCurve(duration, curve);
    lk::Ref<lk::Object> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(target_, lk::Ref<lk::Object>(target));
        key_ = key;
    }
    startValue_ = 0.0f;
    endValue_ = 1.0f;
    return this;
}

void LKKeyedAnimation::setCurrentProgress(float progress) {
    Animation::setCurrentProgress(progress);
    float start = startValue_;
    float value = start + (endValue_ - start) * progress;
    lk::Ref<lk::Object> target;
    std::string key;
    {
        std::lock_guard lock(mutex_);
        target = target_;
        key = key_;
    }
    if (!target) return;
    if (nesting >= deepestNesting) {
        lk::logFormat("LKKeyedAnimation: animations set each other's values %d deep; %s is not set", nesting,
                      key.c_str());
        return;
    }
    // Outside the lock: the target's setter may do anything, this animation included.
    ++nesting;
    target->setValueForKey(lk::Number::withFloat(value), key);
    --nesting;
}

lk::Ref<lk::Object> LKKeyedAnimation::target() const {
    std::lock_guard lock(mutex_);
    return target_;
}

std::string LKKeyedAnimation::key() const {
    std::lock_guard lock(mutex_);
    return key_;
}

void LKKeyedAnimation::registerClass() {
    lk::Animation::registerClass();
    lk::ClassDef<LKKeyedAnimation, lk::Animation>("LKKeyedAnimation")
        .method("initWithDuration:animationCurve:target:key:",
                &LKKeyedAnimation::initWithDurationAnimationCurveTargetKey)
        .method("startValue", &LKKeyedAnimation::startValue)
        .method("setStartValue:", &LKKeyedAnimation::setStartValue)
        .method("endValue", &LKKeyedAnimation::endValue)
        .method("setEndValue:", &LKKeyedAnimation::setEndValue)
        .method("target", &LKKeyedAnimation::target)
        .method("key", &LKKeyedAnimation::key);
}
