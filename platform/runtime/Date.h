#pragma once
// A moment in time, as seconds on the system clock.
#include <chrono>

#include "platform/runtime/Object.h"

namespace lk {

class Date : public Object {
public:
    using Clock = std::chrono::system_clock;

    Date() : moment_(Clock::now()) {}
    explicit Date(Clock::time_point moment) : moment_(moment) {}

    static Ref<Date> now() { return lk::make<Date>(); }
    static Ref<Date> sinceNow(double seconds);
    static Ref<Date> since1970(double seconds);
    // The platform's reference date is 2001-01-01 00:00:00 UTC.
    static Ref<Date> sinceReferenceDate(double seconds);

    Clock::time_point moment() const { return moment_; }
    double timeIntervalSinceNow() const;
    double timeIntervalSince1970() const;
    double timeIntervalSinceReferenceDate() const;

    std::string description() const override;
    bool isEqual(const Object* other) const override;
    std::size_t hash() const override;

private:
    Clock::time_point moment_;
};

} // namespace lk
