#include "platform/runtime/Date.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>

namespace lk {

namespace {

constexpr double referenceDateSince1970 = 978307200.0;
// The clock counts nanoseconds in 64 bits (about 292 years either way). Moments are
// kept within about 126 years of 1970, so the difference of any two still fits.
constexpr double farthestSeconds = 4.0e9;

// Out-of-range intervals are clamped to the farthest moment; NaN reads as 1970.
Date::Clock::time_point fromSeconds(double secondsSince1970) {
    if (std::isnan(secondsSince1970)) secondsSince1970 = 0;
    secondsSince1970 = std::clamp(secondsSince1970, -farthestSeconds, farthestSeconds);
    return Date::Clock::time_point(
        std::chrono::duration_cast<Date::Clock::duration>(std::chrono::duration<double>(secondsSince1970)));
}

} // namespace

Ref<Date> Date::sinceNow(double seconds) {
    return lk::make<Date>(fromSeconds(Date::now()->timeIntervalSince1970() + seconds));
}

Ref<Date> Date::since1970(double seconds) { return lk::make<Date>(fromSeconds(seconds)); }

Ref<Date> Date::sinceReferenceDate(double seconds) {
    return lk::make<Date>(fromSeconds(referenceDateSince1970 + seconds));
}

double Date::timeIntervalSinceNow() const {
    return std::chrono::duration<double>(moment_ - Clock::now()).count();
}

double Date::timeIntervalSince1970() const {
    return std::chrono::duration<double>(moment_.time_since_epoch()).count();
}

double Date::timeIntervalSinceReferenceDate() const {
    return timeIntervalSince1970() - referenceDateSince1970;
}

std::string Date::description() const {
    std::time_t seconds = Clock::to_time_t(moment_);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}

bool Date::isEqual(const Object* other) const {
    const auto* date = dynamic_cast<const Date*>(other);
    return date && date->moment_ == moment_;
}

std::size_t Date::hash() const { return std::hash<Clock::rep>()(moment_.time_since_epoch().count()); }

} // namespace lk
