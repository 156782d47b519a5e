#pragma once
// Holiday and weekend banners: which market holiday (today or within three days) and
// whether a weekend is shown, and the holiday strip's text. Pure functions.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json.h"

namespace ostrel::banners {

// One entry of the relay's holiday list:
// {"date": "YYYY-MM-DD", "name", "country", "market"?, "market_closed"}.
using HolidayEvent = Json;

struct HolidayBannerState {
    std::string mode = "none";        // "none", "today" or "advance"
    std::string date;                 // the holiday shown; "" for "none"
    std::vector<HolidayEvent> items;  // every event of that date, in reply order
    std::optional<int> days_until;    // 0 for "today", 1 to 3 for "advance"
    bool operator==(const HolidayBannerState&) const = default;
};

struct WeekendState {
    bool active = false;
    std::string id;  // the Saturday of the current weekend, "YYYY-MM-DD"
    bool operator==(const WeekendState&) const = default;
};

inline constexpr int ADVANCE_DAYS = 3;

// The holiday to show for `today_iso`. nullopt when a date that has to be compared
// (today's, or an event's) is not a "YYYY-MM-DD" calendar date: the reply is then
// unusable and the strip should keep its previous state.
std::optional<HolidayBannerState> holiday_banner_state(const Json& events, std::string_view today_iso);

// The "none" state when the state's date was dismissed; else the state unchanged.
HolidayBannerState apply_holiday_dismiss(const HolidayBannerState& state, std::string_view dismissed_date);

// The holiday to show for a holidays reply ({"today", "holidays"}; a failed request,
// nullopt, counts as no holidays) once the remembered dismissal is applied. nullopt
// when the reply is unusable, as for holiday_banner_state.
std::optional<HolidayBannerState> holiday_state_for_reply(const std::optional<Json>& reply,
                                                          std::string_view dismissed_date);

// (text, level) in the active language; level is "none", "today" or "advance".
std::pair<std::string, std::string> format_holiday_banner(const HolidayBannerState& state);

// The Saturday of the weekend `today_iso` falls in, or "" on a weekday (or for text
// that is not a date).
std::string weekend_id(std::string_view today_iso);
WeekendState weekend_state(std::string_view today_iso);
WeekendState apply_weekend_dismiss(const WeekendState& state, std::string_view dismissed_id);

// Module internals, exposed for tests.
// Whole calendar days from a to b; nullopt when either is not a date.
std::optional<long> _day_diff(std::string_view a_iso, std::string_view b_iso);
// Weekday abbreviation, Monday 0 … Sunday 6; "" outside that range.
std::string _wd_abbr(int weekday);
// "Fri 03/07"; the text unchanged when it is not a date.
std::string _fmt_date(std::string_view d_iso);
// "Tiradentes (Brazil) — B3 closed".
std::string _holiday_item_text(const HolidayEvent& event);

}  // namespace ostrel::banners
