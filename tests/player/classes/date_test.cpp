#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "platform/runtime/Date.h"
#include "player/bundle/LKLocalizedStrings.h"
#include "player/classes/LKDate.h"
#include "tests/support/TempDir.h"

namespace {

using lk::LKDate;
using namespace std::chrono_literals;

// 2024-03-15 18:30:00 UTC, a Friday.
const LKDate::Clock::time_point now = LKDate::Clock::from_time_t(1710527400);

class SoftFormat : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        lk::setLocalizationTablePath("");
    }
    void TearDown() override { lk::setLocalizationTablePath(""); }

    static std::string ago(std::chrono::duration<double> elapsed) {
        return LKDate::softFormatDate(now - std::chrono::duration_cast<LKDate::Clock::duration>(elapsed),
                                      now);
    }
};

struct Band {
    double secondsAgo;
    const char* expected;
};

class SoftFormatBands : public SoftFormat, public ::testing::WithParamInterface<Band> {};

TEST_P(SoftFormatBands, GivesTheWording) {
    EXPECT_EQ(ago(std::chrono::duration<double>(GetParam().secondsAgo)), GetParam().expected)
        << GetParam().secondsAgo << " seconds ago";
}

constexpr double minute = 60;
constexpr double hour = 60 * minute;
constexpr double day = 24 * hour;

INSTANTIATE_TEST_SUITE_P(
    Cases, SoftFormatBands,
    ::testing::Values(Band{-3 * day, "Less than a minute ago"}, Band{0, "Less than a minute ago"},
                      Band{30, "Less than a minute ago"}, Band{59.9, "Less than a minute ago"},
                      Band{60, "One minute ago"}, Band{90, "One minute ago"}, Band{150, "2 minutes ago"},
                      Band{59.5 * minute, "59 minutes ago"}, Band{hour, "One hour ago"},
                      Band{1.5 * hour, "One hour ago"}, Band{3.2 * hour, "3 hours ago"},
                      Band{11.99 * hour, "11 hours ago"}, Band{12 * hour, "6:30 AM"},
                      Band{13 * hour, "5:30 AM"}, Band{18.4 * hour, "12:06 AM"},
                      Band{day, "Yesterday at 6:30 PM"}, Band{30 * hour, "Yesterday at 12:30 PM"},
                      Band{2 * day, "2 days ago"}, Band{3 * day, "3 days ago"}, Band{7.9 * day, "7 days ago"},
                      Band{8 * day, "Mar 7, 2024"}, Band{400 * day, "Feb 9, 2023"}));

TEST_F(SoftFormat, UsesTheLocalTimeZone) {
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    EXPECT_EQ(ago(std::chrono::duration<double>(13 * hour)), "2:30 PM");
}

TEST_F(SoftFormat, WordingsComeFromTheLocalizationTable) {
    lk::test::TempDir folder;
    // UTF-16 little-endian with a byte-order mark, as strings files are often saved.
    std::u16string text = u"/* German */\n"
                          u"\"Less than a minute ago\" = \"Gerade eben\";\n"
                          u"\"%d minutes ago\" = \"vor %d Minuten\";\n"
                          u"\"Yesterday at %@\" = \"Gestern um %@\";\n"
                          u"\"%d days ago\" = \"%s vor %d Tagen %n\";\n";
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    lk::setLocalizationTablePath(folder.write("Localizable.strings", bytes));

    EXPECT_EQ(ago(10s), "Gerade eben");
    EXPECT_EQ(ago(5min), "vor 5 Minuten");
    EXPECT_EQ(ago(30h), "Gestern um 12:30 PM");
    // Conversions other than the wording's own are left as written.
    EXPECT_EQ(ago(std::chrono::duration<double>(3 * day)), "%s vor 3 Tagen %n");
    // Without a translation the text itself is used.
    EXPECT_EQ(ago(90s), "One minute ago");
}

TEST_F(SoftFormat, IntervalsBeyondTheClockAreClamped) {
    const double intervals[] = {std::nan(""), 1e30, -1e30, HUGE_VAL, -HUGE_VAL, 9.3e9, -9.3e9};
    for (double interval : intervals) {
        lk::Ref<lk::Date> date = lk::Date::since1970(interval);
        double since1970 = date->timeIntervalSince1970();
        EXPECT_TRUE(std::isfinite(since1970)) << interval;
        if (std::isnan(interval)) {
            EXPECT_EQ(since1970, 0);
        } else {
            EXPECT_GT(std::abs(since1970), 3.9e9) << interval;
        }
        EXPECT_FALSE(LKDate::softFormatDate(date->moment()).empty()) << interval;
        EXPECT_FALSE(LKDate::softFormatDate(date->moment(), now).empty()) << interval;
        EXPECT_TRUE(std::isfinite(lk::Date::sinceReferenceDate(interval)->timeIntervalSinceNow()))
            << interval;
    }
    // The farthest moments either way still format.
    EXPECT_EQ(LKDate::softFormatDate(lk::Date::since1970(-1e30)->moment(), now), "Mar 31, 1843");
    EXPECT_EQ(LKDate::softFormatDate(now, lk::Date::since1970(1e30)->moment()), "Mar 15, 2024");
}

TEST(ProcessClock, StartsAtZeroAndCountsSeconds) {
    EXPECT_EQ(LKDate::getTimeAsFloat(), 0.0f);
    std::this_thread::sleep_for(200ms);
    float later = LKDate::getTimeAsFloat();
    EXPECT_GE(later, 0.2f);
    EXPECT_LT(later, 60.0f);
    EXPECT_GE(LKDate::getTimeAsFloat(), later);
}

} // namespace
