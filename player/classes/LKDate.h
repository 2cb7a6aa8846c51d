#pragma once
// The process clock and a formatter of past moments relative to now.
#include <chrono>
#include <string>

namespace lk {

class LKDate {
public:
    using Clock = std::chrono::system_clock;

    // The process clock (processSeconds): 0 at its first use, then seconds since.
    static float getTimeAsFloat();

    // How long ago date was, in localised wording: "Less than a minute ago",
    // "One minute ago", "%d minutes ago", "One hour ago", "%d hours ago", the time of
    // day (12 hours or more ago today), "Yesterday at %@", "%d days ago", or the date.
    // Times of day and dates are in the process's local time zone.
    static std::string softFormatDate(Clock::time_point date);
    static std::string softFormatDate(Clock::time_point date, Clock::time_point now);

    // The formatter's short time style ("3:07 PM") and medium date style ("Jan 5, 2024").
    static std::string shortTimeText(Clock::time_point date);
    static std::string mediumDateText(Clock::time_point date);
};

} // namespace lk
