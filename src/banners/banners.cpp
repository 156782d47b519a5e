/*
 * Works out which market holiday banner to show, and whether a weekend banner applies, from plain
 * JSON and ISO date text. holiday_state_for_reply runs holiday_banner_state and then
 * apply_holiday_dismiss. holiday_banner_state looks first for an event dated today and otherwise
 * for the nearest event within ADVANCE_DAYS. format_holiday_banner then turns the resulting state
 * into localized text and a level. The weekend functions map a date to its Saturday and drop that
 * weekend when its Saturday was dismissed.
 */
#include "banners/banners.h"

#include <array>

#include "i18n/i18n.h"
#include "util/iso_time.h"

namespace ostrel::banners {

namespace {

// Indexed Monday 0 to Sunday 6, the numbering that SATURDAY and SUNDAY below assume for
// iso_time::weekday.
constexpr std::array<std::string_view, 7> WEEKDAY_KEYS{"wd_mon", "wd_tue", "wd_wed", "wd_thu",
                                                       "wd_fri", "wd_sat", "wd_sun"};
constexpr int SATURDAY = 5;
constexpr int SUNDAY = 6;

std::string event_date(const Json& event) { return field_text(event, "date"); }

// Collects every event whose date text equals the chosen date, in reply order, so several markets
// closing on one day share a single banner.
HolidayBannerState holiday_state(std::string mode, std::string date, const Json& events, int days_until) {
    HolidayBannerState state{std::move(mode), std::move(date), {}, days_until};
    for (const auto& event : events) {
        if (event_date(event) == state.date) state.items.push_back(event);
    }
    return state;
}

// Keeps only the last two decimal digits, zero-padded: 7 gives "07" and 123 gives "23".
std::string two_digits(unsigned value) {
    return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::optional<long> _day_diff(std::string_view a_iso, std::string_view b_iso) {
    auto a = iso_time::parse_date(a_iso);
    auto b = iso_time::parse_date(b_iso);
    if (!a || !b) return std::nullopt;
    return iso_time::days_between(*a, *b);
}

std::optional<HolidayBannerState> holiday_banner_state(const Json& events, std::string_view today_iso) {
    // These cases give "none" rather than nullopt because no date is ever parsed, so an unreadable
    // today with no events is still usable.
    if (today_iso.empty() || !events.is_array() || events.empty()) return HolidayBannerState{};
    // A today match is plain text equality and is checked before any parsing, so it wins over
    // advance events and does not require today to be a valid date.
    for (const auto& event : events) {
        if (event_date(event) == today_iso) return holiday_state("today", std::string(today_iso), events, 0);
    }
    // An unreadable today makes the reply unusable only once a date is compared with it.
    std::optional<long> nearest;
    std::string nearest_date;
    for (const auto& event : events) {
        const std::string date = event_date(event);
        // Events with no date are skipped instead of making the whole reply unusable.
        if (date.empty()) continue;
        auto diff = _day_diff(today_iso, date);
        // A single unparsable event date, or an unparsable today, rejects the whole reply.
        if (!diff) return std::nullopt;
        // Only events 1 to ADVANCE_DAYS days ahead count; past events are skipped, and so is a 0
        // whose date text did not match today exactly.
        if (*diff < 1 || *diff > ADVANCE_DAYS) continue;
        // The strict less-than keeps the first of several events at the same distance, and
        // holiday_state gathers that date's other events anyway.
        if (!nearest || *diff < *nearest) {
            nearest = diff;
            nearest_date = date;
        }
    }
    if (!nearest) return HolidayBannerState{};
    return holiday_state("advance", nearest_date, events, static_cast<int>(*nearest));
}

HolidayBannerState apply_holiday_dismiss(const HolidayBannerState& state, std::string_view dismissed_date) {
    // An empty dismissal never matches. Because today and advance states carry the same date,
    // dismissing the warning also hides that day's strip.
    if (state.mode != "none" && !dismissed_date.empty() && dismissed_date == state.date) {
        return HolidayBannerState{};
    }
    return state;
}

std::optional<HolidayBannerState> holiday_state_for_reply(const std::optional<Json>& reply,
                                                          std::string_view dismissed_date) {
    // A failed request or a non-object reply means no holidays, not an unusable reply.
    if (!reply || !reply->is_object()) return HolidayBannerState{};
    // A missing "holidays" key becomes an empty list, which yields "none".
    auto state = holiday_banner_state(reply->value("holidays", Json::array()), field_text(*reply, "today"));
    if (!state) return std::nullopt;
    return apply_holiday_dismiss(*state, dismissed_date);
}

std::string _wd_abbr(int weekday) {
    if (weekday < 0 || weekday >= static_cast<int>(WEEKDAY_KEYS.size())) return "";
    return i18n::t(WEEKDAY_KEYS[static_cast<size_t>(weekday)]);
}

std::string _fmt_date(std::string_view d_iso) {
    auto date = iso_time::parse_date(d_iso);
    // Text that is not a date is shown as given.
    if (!date) return std::string(d_iso);
    std::chrono::year_month_day ymd(*date);
    // Day comes before month: weekday abbreviation, then DD/MM.
    return _wd_abbr(iso_time::weekday(*date)) + " " + two_digits(static_cast<unsigned>(ymd.day())) + "/" +
           two_digits(static_cast<unsigned>(ymd.month()));
}

std::string _holiday_item_text(const HolidayEvent& event) {
    const std::string country = field_text(event, "country");
    std::string country_text = country;
    // Only US and BR get translated country names; any other code is shown as it came.
    if (country == "US" || country == "BR") country_text = i18n::t("holiday.country." + country);
    // The market counts as closed only when "market_closed" is present and truthy; otherwise the
    // "open" wording is used.
    const bool closed = event.is_object() && event.contains("market_closed") && truthy(event.at("market_closed"));
    const std::string market =
        i18n::t(closed ? "holiday.closed" : "holiday.open", i18n::Vars{{"market", field_text(event, "market")}});
    return field_text(event, "name") + " (" + country_text + ") — " + market;
}

std::pair<std::string, std::string> format_holiday_banner(const HolidayBannerState& state) {
    // Any other mode, including "none", yields empty text at level "none".
    if (state.mode != "today" && state.mode != "advance") return {"", "none"};
    std::string body;
    for (const auto& event : state.items) {
        if (!body.empty()) body += " • ";
        body += _holiday_item_text(event);
    }
    if (state.mode == "today") return {i18n::t("holiday.today", i18n::Vars{{"body", body}}), "today"};
    // The singular "day" is chosen only for exactly 1. For example, days_until 2 gives the "in"
    // text, " 2 ", the plural word and the formatted date in parentheses.
    const int n = state.days_until.value_or(0);
    const std::string when = i18n::t("holiday.in") + " " + std::to_string(n) + " " +
                             i18n::t(n == 1 ? "holiday.day" : "holiday.days") + " (" + _fmt_date(state.date) + ")";
    return {i18n::t("holiday.advance", i18n::Vars{{"when", when}, {"body", body}}), "advance"};
}

std::string weekend_id(std::string_view today_iso) {
    auto date = iso_time::parse_date(today_iso);
    if (!date) return "";
    const int wd = iso_time::weekday(*date);
    // Saturday is its own id and Sunday maps back one day, so both days share one id and one
    // dismissal covers the whole weekend.
    if (wd == SATURDAY) return iso_time::format_date(*date);
    if (wd == SUNDAY) return iso_time::format_date(iso_time::add_days(*date, -1));
    return "";
}

WeekendState weekend_state(std::string_view today_iso) {
    std::string id = weekend_id(today_iso);
    if (id.empty()) return WeekendState{};
    return WeekendState{true, std::move(id)};
}

WeekendState apply_weekend_dismiss(const WeekendState& state, std::string_view dismissed_id) {
    // An empty dismissed id never matches, so nothing stored still shows the weekend.
    if (state.active && !dismissed_id.empty() && dismissed_id == state.id) return WeekendState{};
    return state;
}

}  // namespace ostrel::banners
