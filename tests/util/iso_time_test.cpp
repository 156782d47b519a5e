/*
 * Tests the time helpers. parse_instant and parse_date are checked against tables of accepted and
 * refused texts, then day arithmetic, weekdays and formatting, then conversion of UTC text to
 * local minutes with a fixed offset, an injected offset function or the system zone. utc() builds
 * each expected value from calendar fields in UTC, so the tables state their results directly.
 */
#include "util/iso_time.h"

#include <gtest/gtest.h>

namespace ostrel::iso_time {
namespace {

using namespace std::chrono;

// Fields past the date default to zero and are added as durations, so precision reaches
// microseconds.
Instant utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0, int us = 0) {
    return Instant(sys_days(year(y) / month(mo) / day(d))) + hours(h) + minutes(mi) + seconds(s) + microseconds(us);
}

struct InstantCase {
    std::string text;
    std::optional<Instant> instant;
};

class ParseInstantTest : public ::testing::TestWithParam<InstantCase> {};

TEST_P(ParseInstantTest, Reads) { EXPECT_EQ(parse_instant(GetParam().text), GetParam().instant) << GetParam().text; }

// Every accepted text names 10:00 UTC on 3 July unless noted. "07:00-03:00" plus 3 h gives 10:00,
// "12:30+0230" minus 2 h 30 gives 10:00, and a text with no zone reads as UTC. Fractions are cut
// to microseconds (",123456789" gives 123456), and "00:30+01:00" falls on the previous day.
// Refused texts include 29 February of a non-leap year, year 0000, a one-digit month, hour 24,
// second 60, a dangling offset and a stray space at either end.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseInstantTest,
    ::testing::Values(InstantCase{"2026-07-03T10:00:00Z", utc(2026, 7, 3, 10)},
                      InstantCase{"2026-07-03T10:00:00", utc(2026, 7, 3, 10)},
                      InstantCase{"2026-07-03T07:00:00-03:00", utc(2026, 7, 3, 10)},
                      InstantCase{"2026-07-03T12:30+0230", utc(2026, 7, 3, 10)},
                      InstantCase{"2026-07-03T13:00+03", utc(2026, 7, 3, 10)},
                      InstantCase{"2026-07-03 10:00", utc(2026, 7, 3, 10)}, InstantCase{"2026-07-03", utc(2026, 7, 3)},
                      InstantCase{"2026-07-03T10:00:00.5Z", utc(2026, 7, 3, 10, 0, 0, 500000)},
                      InstantCase{"2026-07-03T10:00:00,123456789+00:00", utc(2026, 7, 3, 10, 0, 0, 123456)},
                      InstantCase{"2026-07-03T00:30:00+01:00", utc(2026, 7, 2, 23, 30)},
                      InstantCase{"2024-02-29T23:59:59Z", utc(2024, 2, 29, 23, 59, 59)},
                      InstantCase{"2026-07-03\u00e910:00", utc(2026, 7, 3, 10)},
                      // Not times.
                      InstantCase{"", std::nullopt}, InstantCase{"amanhã", std::nullopt},
                      InstantCase{"2026-02-29", std::nullopt}, InstantCase{"2026-13-01", std::nullopt},
                      InstantCase{"0000-01-01", std::nullopt}, InstantCase{"2026-7-3", std::nullopt},
                      InstantCase{"2026-07-03T", std::nullopt}, InstantCase{"2026-07-03T24:00", std::nullopt},
                      InstantCase{"2026-07-03T10:60", std::nullopt}, InstantCase{"2026-07-03T10:00:60", std::nullopt},
                      InstantCase{"2026-07-03T10", std::nullopt}, InstantCase{"2026-07-03T10:00:00.Z", std::nullopt},
                      InstantCase{"2026-07-03T10:00Zz", std::nullopt},
                      InstantCase{"2026-07-03T10:00+24:00", std::nullopt},
                      InstantCase{"2026-07-03T10:00+03:", std::nullopt}, InstantCase{"2026-07-03T10:00 ", std::nullopt},
                      InstantCase{" 2026-07-03", std::nullopt}, InstantCase{"2026-07-03Z", std::nullopt},
                      InstantCase{"2026-07-03110:00", std::nullopt},
                      InstantCase{"2026-07-03\xff"
                                  "10:00",
                                  std::nullopt},
                      InstantCase{"1783072800", std::nullopt}));

// Only a bare YYYY-MM-DD is accepted. Year 0001 is a valid date here, while parse_instant refuses
// 0000-01-01.
TEST(ParseDateTest, OnlyRealCalendarDays) {
    EXPECT_EQ(parse_date("2026-07-04"), sys_days(2026y / July / 4));
    EXPECT_EQ(parse_date("0001-01-01"), sys_days(year(1) / January / 1));
    for (const char* bad : {"2026-07-04T00:00", "2026/07/04", "2026-02-30", "20260704", "-026-07-04", "2026-07-4 "}) {
        EXPECT_FALSE(parse_date(bad)) << bad;
    }
}

// Saturday 4 July 2026 gives 5 and the next two days give 6 and 0, so weekdays count from Monday
// as 0. days_between is signed (3 across the year end, -3 backwards). format_utc prints six
// fraction digits only when the fraction is non-zero.
TEST(CalendarTest, DaysWeekdaysAndFormatting) {
    const Date sat = sys_days(2026y / July / 4);
    EXPECT_EQ(weekday(sat), 5);
    EXPECT_EQ(weekday(add_days(sat, 1)), 6);
    EXPECT_EQ(weekday(add_days(sat, 2)), 0);
    EXPECT_EQ(days_between(sys_days(2026y / December / 30), sys_days(2027y / January / 2)), 3);
    EXPECT_EQ(days_between(sat, sys_days(2026y / July / 1)), -3);
    EXPECT_EQ(format_date(add_days(sat, -5)), "2026-06-29");
    EXPECT_EQ(format_date(sys_days(year(33) / March / 9)), "0033-03-09");
    EXPECT_EQ(format_utc(utc(2026, 7, 3, 9, 5, 7)), "2026-07-03T09:05:07Z");
    EXPECT_EQ(format_utc(utc(2026, 7, 3, 9, 5, 7, 42)), "2026-07-03T09:05:07.000042Z");
}

// Local text is cut to minutes: 23:59:59.9 plus 1 h gives 00:59 of the next year. Input with its
// own offset is first brought to UTC: 10:00+02:00 is 08:00 UTC, plus 5 h 30 gives 13:30. At -3 h,
// 02:00 UTC still falls on the previous local day.
TEST(LocalTimeTest, ExplicitOffsets) {
    EXPECT_EQ(utc_text_to_local("2026-07-03T02:30:00Z", hours(-3)), "2026-07-02 23:30");
    EXPECT_EQ(utc_text_to_local("2026-12-31T23:59:59.9Z", hours(1)), "2027-01-01 00:59");
    EXPECT_EQ(utc_text_to_local("2026-07-03T10:00:00+02:00", minutes(330)), "2026-07-03 13:30");
    EXPECT_EQ(utc_text_to_local("ontem", hours(0)), std::nullopt);
    EXPECT_EQ(local_date(utc(2026, 7, 4, 2), hours(-3)), sys_days(2026y / July / 3));
    EXPECT_EQ(local_date(utc(2026, 7, 4, 2), hours(0)), sys_days(2026y / July / 4));
}

// The injected offset switches from 0 to 1 h at 01:00 UTC, so 00:30 stays 00:30 and 01:30 becomes
// 02:30. An empty OffsetFn is expected to keep 23:30 UTC on the 29th, as a zero offset would.
TEST(LocalTimeTest, InjectedOffsetSource) {
    OffsetFn dst = [](Instant t) { return t < utc(2026, 3, 29, 1) ? hours(0) : hours(1); };
    EXPECT_EQ(utc_text_to_local("2026-03-29T00:30:00Z", dst), "2026-03-29 00:30");
    EXPECT_EQ(utc_text_to_local("2026-03-29T01:30:00Z", dst), "2026-03-29 02:30");
    EXPECT_EQ(local_today(utc(2026, 3, 29, 23, 30), dst), sys_days(2026y / March / 30));
    EXPECT_EQ(local_today(utc(2026, 3, 29, 23, 30), OffsetFn()), sys_days(2026y / March / 29));
}

// The default arguments must agree with system_local_offset for the same instant, and that offset
// stays within 15 hours.
TEST(LocalTimeTest, RealZoneAgreesWithItsOwnOffset) {
    const Instant t = utc(2026, 7, 3, 12);
    EXPECT_EQ(utc_text_to_local("2026-07-03T12:00:00Z"), format_local_minutes(t, system_local_offset(t)));
    EXPECT_EQ(local_date(t), local_date(t, system_local_offset(t)));
    EXPECT_LT(abs(system_local_offset(t)), hours(15));
}

}  // namespace
}  // namespace ostrel::iso_time
