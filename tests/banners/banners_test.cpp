/*
 * Tests the banner logic. holiday_banner_state picks, from a JSON event list, the nearest holiday
 * zero to three days ahead of today, and gives nullopt when a date it needs cannot be read.
 * apply_holiday_dismiss hides a state whose date was dismissed, and format_holiday_banner turns a
 * state into its text and mode. holiday_state_for_reply chains these on an object with today and
 * holidays fields. weekend_id names a weekend by its Saturday, so a weekend dismissal lasts until
 * the next one. Language-dependent text is checked under LangGuard, with Portuguese as the
 * default.
 */
#include "banners/banners.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "support/test_support.h"

namespace ostrel::banners {
namespace {

using testing::LangGuard;

// Builds one event in reply form; the defaults describe a US holiday on a closed market.
Json holiday(const std::string& date, const std::string& name, const std::string& country = "US",
             const std::string& market = "NYSE", bool closed = true) {
    return Json{{"date", date}, {"name", name}, {"country", country}, {"market", market}, {"market_closed", closed}};
}

std::vector<std::string> names(const HolidayBannerState& state) {
    std::vector<std::string> out;
    for (const auto& item : state.items) out.push_back(item["name"].get<std::string>());
    return out;
}

// Two days ahead gives mode "advance" and days_until 2, and the event one day later is dropped
// because only the nearest date is kept.
TEST(HolidayStateTest, NearestUpcomingDateWithinThreeDays) {
    const Json events =
        Json::array({holiday("2026-07-03", "Independence Day"), holiday("2026-07-04", "Feriado", "BR")});
    auto state = holiday_banner_state(events, "2026-07-01");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->mode, "advance");
    EXPECT_EQ(state->date, "2026-07-03");
    EXPECT_EQ(names(*state), std::vector<std::string>{"Independence Day"});
    EXPECT_EQ(state->days_until, 2);
}

// An event on today gives mode "today" and days_until 0, even though it comes after tomorrow's
// event in the list.
TEST(HolidayStateTest, TodayWinsOverTomorrow) {
    const Json events = Json::array({holiday("2026-07-02", "Amanhã"), holiday("2026-07-01", "Hoje", "BR", "B3")});
    auto state = holiday_banner_state(events, "2026-07-01");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->mode, "today");
    EXPECT_EQ(names(*state), std::vector<std::string>{"Hoje"});
    EXPECT_EQ(state->days_until, 0);
}

// Events are filtered to the nearest date but keep their list order.
TEST(HolidayStateTest, AllEventsOfTheNearestDateInReplyOrder) {
    const Json events = Json::array({holiday("2026-07-03", "A"), holiday("2026-07-02", "Outro dia"),
                                     holiday("2026-07-03", "B", "BR", "B3"), holiday("2026-07-02", "C")});
    auto state = holiday_banner_state(events, "2026-07-01");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->date, "2026-07-02");
    EXPECT_EQ(names(*state), (std::vector<std::string>{"Outro dia", "C"}));
    EXPECT_EQ(state->days_until, 1);
}

struct NoneCase {
    std::string name;
    Json events;
    std::string today;
};

class HolidayNoneTest : public ::testing::TestWithParam<NoneCase> {};

// Each case gives a present state equal to the default one, with mode "none" and no days_until;
// none of these replies is unusable.
TEST_P(HolidayNoneTest, GivesTheNoneState) {
    auto state = holiday_banner_state(GetParam().events, GetParam().today);
    ASSERT_TRUE(state);
    EXPECT_EQ(*state, HolidayBannerState{});
    EXPECT_EQ(state->mode, "none");
    EXPECT_FALSE(state->days_until);
}

// Past dates and dates four or more days ahead fall outside the window. An empty today, a
// non-list, and entries lacking a date or not objects are all skipped rather than rejected.
INSTANTIATE_TEST_SUITE_P(
    Replies, HolidayNoneTest,
    ::testing::Values(NoneCase{"four_days_ahead", Json::array({holiday("2026-07-05", "x")}), "2026-07-01"},
                      NoneCase{"yesterday", Json::array({holiday("2026-06-30", "x")}), "2026-07-01"},
                      NoneCase{"no_today", Json::array({holiday("2026-07-02", "x")}), ""},
                      NoneCase{"no_events", Json::array(), "2026-07-01"},
                      NoneCase{"events_not_a_list", Json("2026-07-02"), "2026-07-01"},
                      NoneCase{"events_null", Json(), "2026-07-01"},
                      NoneCase{"event_without_date", Json::array({Json{{"name", "x"}}, "junk"}), "2026-07-01"},
                      NoneCase{"across_year_end", Json::array({holiday("2027-01-05", "x")}), "2026-12-31"}),
    [](const auto& info) { return info.param.name; });

// Day counts cross month and year ends and a leap day: three days from late December into January,
// and two days across the 29th of February.
TEST(HolidayStateTest, AcrossMonthAndYearEnds) {
    auto state = holiday_banner_state(Json::array({holiday("2027-01-01", "Ano novo", "BR", "B3")}), "2026-12-29");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->days_until, 3);
    state = holiday_banner_state(Json::array({holiday("2028-03-01", "x")}), "2028-02-28");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->days_until, 2);  // 2028 is a leap year
}

// An unreadable today, an impossible day, a bad month, non-date text or a numeric date makes the
// whole result nullopt, unlike a missing date, which is skipped.
TEST(HolidayStateTest, DatesThatAreNotDatesMakeTheReplyUnusable) {
    const Json good = holiday("2026-07-02", "x");
    EXPECT_FALSE(holiday_banner_state(Json::array({good}), "01/07/2026"));
    EXPECT_FALSE(holiday_banner_state(Json::array({good}), "2026-02-30"));
    EXPECT_FALSE(holiday_banner_state(Json::array({good, holiday("2026-13-01", "y")}), "2026-07-01"));
    EXPECT_FALSE(holiday_banner_state(Json::array({good, holiday("amanhã", "y")}), "2026-07-01"));
    EXPECT_FALSE(holiday_banner_state(Json::array({Json{{"date", 20260702}}}), "2026-07-01"));
    // Nothing has to be compared when an event falls on today, as text.
    auto state = holiday_banner_state(Json::array({holiday("hoje", "x"), holiday("2026-99-99", "y")}), "hoje");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->mode, "today");
    // Nor when no event carries a date to compare with an unreadable today.
    state = holiday_banner_state(Json::array({holiday("", "x"), Json{{"name", "y"}}}), "01/07/2026");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->mode, "none");
}

// Dismissal compares only the state's date: a match hides both advance and today states, and any
// other date, empty included, leaves the state unchanged.
TEST(HolidayDismissTest, OnlyTheDismissedDateIsHidden) {
    const Json events = Json::array({holiday("2026-07-03", "x")});
    auto advance = *holiday_banner_state(events, "2026-07-02");
    auto today = *holiday_banner_state(events, "2026-07-03");
    EXPECT_EQ(apply_holiday_dismiss(advance, "2026-07-03"), HolidayBannerState{});
    EXPECT_EQ(apply_holiday_dismiss(today, "2026-07-03"), HolidayBannerState{});
    EXPECT_EQ(apply_holiday_dismiss(today, "2026-07-10"), today);
    EXPECT_EQ(apply_holiday_dismiss(today, ""), today);
    EXPECT_EQ(apply_holiday_dismiss(HolidayBannerState{}, ""), HolidayBannerState{});
    auto later = *holiday_banner_state(Json::array({holiday("2026-07-10", "y")}), "2026-07-08");
    EXPECT_EQ(apply_holiday_dismiss(later, "2026-07-03"), later);
}

// In English, the advance text gives days left, the weekday and day/month, and the country name
// for the code, while today's text uses a different lead mark.
TEST(HolidayTextTest, AdvanceAndTodayInEnglish) {
    LangGuard en("en");
    auto advance = *holiday_banner_state(Json::array({holiday("2026-07-03", "Independence Day")}), "2026-07-01");
    EXPECT_EQ(
        format_holiday_banner(advance),
        std::make_pair(std::string("\u26a0\ufe0f In 2 days (Fri 03/07): holiday Independence Day (USA) — NYSE closed"),
                       std::string("advance")));
    auto today = *holiday_banner_state(Json::array({holiday("2026-04-21", "Tiradentes", "BR", "B3")}), "2026-04-21");
    EXPECT_EQ(format_holiday_banner(today),
              std::make_pair(std::string("🔴 Holiday today: Tiradentes (Brazil) — B3 closed"), std::string("today")));
}

// Events on one date are joined with a bullet, an open market reads "abre normalmente", an unknown
// country code is shown unchanged, and the none state formats to empty text.
TEST(HolidayTextTest, OneDayJoinedItemsAndOddFieldsInPortuguese) {
    const Json events =
        Json::array({holiday("2026-07-02", "A", "AR", "BYMA", false), Json{{"date", "2026-07-02"}, {"name", "B"}}});
    auto state = *holiday_banner_state(events, "2026-07-01");
    // An absent country leaves the parentheses empty, an absent market the placeholder.
    EXPECT_EQ(format_holiday_banner(state).first,
              "\u26a0\ufe0f Em 1 dia (qui 02/07): feriado A (AR) — BYMA abre normalmente • B () —  abre normalmente");
    EXPECT_EQ(format_holiday_banner(HolidayBannerState{}), std::make_pair(std::string(), std::string("none")));
}

// _wd_abbr counts from 0 for Monday, so 5 is Saturday, and it gives empty text outside 0 to 6.
// _fmt_date returns unparsable text unchanged. _day_diff gives the second date minus the first, so
// a date two days earlier yields -2.
TEST(HolidayTextTest, FormatsDatesAndWeekdays) {
    EXPECT_EQ(_fmt_date("2026-07-03"), "sex 03/07");
    EXPECT_EQ(_wd_abbr(5), "sáb");
    EXPECT_EQ(_wd_abbr(7), "");
    EXPECT_EQ(_wd_abbr(-1), "");
    EXPECT_EQ(_fmt_date("03/07"), "03/07");
    LangGuard en("en");
    EXPECT_EQ(_fmt_date("2026-07-05"), "Sun 05/07");
    EXPECT_EQ(_day_diff("2026-07-01", "2026-06-29"), -2);
    EXPECT_FALSE(_day_diff("2026-07-01", "x"));
}

// Saturday and Sunday both map to the Saturday's date, across month ends too, and weekdays and
// unreadable text give an empty id.
TEST(WeekendTest, SaturdayIdHoldsForTheWholeWeekend) {
    EXPECT_EQ(weekend_id("2026-07-04"), "2026-07-04");
    EXPECT_EQ(weekend_id("2026-07-05"), "2026-07-04");
    EXPECT_EQ(weekend_id("2026-07-06"), "");
    EXPECT_EQ(weekend_id("2026-08-01"), "2026-08-01");
    EXPECT_EQ(weekend_id("2026-03-01"), "2026-02-28");
    EXPECT_EQ(weekend_id(""), "");
    EXPECT_EQ(weekend_id("sábado"), "");
    EXPECT_EQ(weekend_state("2026-07-05"), (WeekendState{true, "2026-07-04"}));
    EXPECT_EQ(weekend_state("2026-07-03"), WeekendState{});
}

// The match is on the id, so the dismissed weekend's Sunday stays hidden while the following
// Saturday shows again.
TEST(WeekendTest, DismissalHoldsUntilTheNextWeekend) {
    const std::string dismissed = weekend_state("2026-07-04").id;
    EXPECT_EQ(apply_weekend_dismiss(weekend_state("2026-07-05"), dismissed), WeekendState{});
    EXPECT_EQ(apply_weekend_dismiss(weekend_state("2026-07-11"), dismissed), (WeekendState{true, "2026-07-11"}));
    EXPECT_EQ(apply_weekend_dismiss(weekend_state("2026-07-05"), ""), (WeekendState{true, "2026-07-04"}));
    EXPECT_EQ(apply_weekend_dismiss(WeekendState{}, ""), WeekendState{});
}

struct ReplyCase {
    std::string name;
    std::optional<Json> reply;
    std::string dismissed;
    std::optional<std::string> date;  // the date shown; "" for nothing; nullopt: unusable
};

class HolidayReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// has_value separates usable from unusable replies, and the date is then compared, with ""
// standing for the none state.
TEST_P(HolidayReplyTest, ReplyTodayAndDismissal) {
    auto state = holiday_state_for_reply(GetParam().reply, GetParam().dismissed);
    ASSERT_EQ(state.has_value(), GetParam().date.has_value());
    if (state) {
        EXPECT_EQ(state->date, *GetParam().date);
    }
}

const Json TWO_DAYS =
    Json{{"today", "2026-07-01"}, {"holidays", Json::array({holiday("2026-07-03", "Independence Day")})}};

// A failed request, a non-object, a missing today or a non-list holidays field gives the none
// state, while a malformed today or event date makes the reply unusable.
INSTANTIATE_TEST_SUITE_P(
    Replies, HolidayReplyTest,
    ::testing::Values(
        ReplyCase{"Advance", TWO_DAYS, "", "2026-07-03"}, ReplyCase{"DismissedDate", TWO_DAYS, "2026-07-03", ""},
        ReplyCase{"OtherDateDismissed", TWO_DAYS, "2026-06-01", "2026-07-03"},
        ReplyCase{"FailedRequest", std::nullopt, "", ""}, ReplyCase{"NotAnObject", Json::array({1}), "", ""},
        ReplyCase{"NoToday", Json{{"holidays", TWO_DAYS["holidays"]}}, "", ""},
        ReplyCase{"HolidaysNotAList", Json{{"today", "2026-07-01"}, {"holidays", "x"}}, "", ""},
        ReplyCase{"BadToday", Json{{"today", "2026-13-01"}, {"holidays", TWO_DAYS["holidays"]}}, "", std::nullopt},
        ReplyCase{"BadEventDate", Json{{"today", "2026-07-01"}, {"holidays", Json::array({holiday("07/03", "X")})}}, "",
                  std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace ostrel::banners
