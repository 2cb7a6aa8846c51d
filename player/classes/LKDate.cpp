#include "player/classes/LKDate.h"

#include <cstdio>
#include <ctime>

#include "platform/threading/ProcessClock.h"
#include "player/bundle/LKLocalizedStrings.h"

namespace lk {

namespace {

std::tm localTime(LKDate::Clock::time_point date) {
    std::time_t seconds = LKDate::Clock::to_time_t(date);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return parts;
}

std::string wording(const char* text) { return localizedString(text); }

} // namespace

float LKDate::getTimeAsFloat() { return processSeconds(); }

std::string LKDate::shortTimeText(Clock::time_point date) {
    std::tm parts = localTime(date);
    int hour = parts.tm_hour % 12 == 0 ? 12 : parts.tm_hour % 12;
    char text[16];
    std::snprintf(text, sizeof(text), "%d:%02d %s", hour, parts.tm_min, parts.tm_hour < 12 ? "AM" : "PM");
    return text;
}

std::string LKDate::mediumDateText(Clock::time_point date) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm parts = localTime(date);
    char text[32];
    std::snprintf(text, sizeof(text), "%s %d, %d", months[parts.tm_mon], parts.tm_mday, parts.tm_year + 1900);
    return text;
}

std::string LKDate::softFormatDate(Clock::time_point date) {
    // "Now" is the calendar clock scripts see, virtual in virtual time.
    auto now = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(calendarSeconds()));
    return softFormatDate(date, Clock::time_point(now));
}

std::string LKDate::softFormatDate(Clock::time_point date, Clock::time_point now) {
    // In floating point: the difference of two far-apart moments overflows the clock's count.
    using Seconds = std::chrono::duration<double>;
    double seconds = Seconds(now.time_since_epoch()).count() - Seconds(date.time_since_epoch()).count();
    double minutes = seconds / 60;
    double hours = minutes / 60;
    double days = hours / 24;

    if (days < 1) {
        if (hours < 1) {
            if (minutes < 1) return wording("Less than a minute ago");
            auto wholeMinutes = static_cast<long>(minutes);
            if (wholeMinutes == 1) return wording("One minute ago");
            return formatWording(wording("%d minutes ago"), wholeMinutes);
        }
        if (hours >= 12) return shortTimeText(date);
        auto wholeHours = static_cast<long>(hours);
        if (wholeHours == 1) return wording("One hour ago");
        return formatWording(wording("%d hours ago"), wholeHours);
    }
    if (days < 2) return formatWording(wording("Yesterday at %@"), shortTimeText(date));
    if (days < 8) return formatWording(wording("%d days ago"), static_cast<long>(days));
    return mediumDateText(date);
}

} // namespace lk
