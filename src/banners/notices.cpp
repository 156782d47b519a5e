/*
 * Pure helpers for operator notices. notices_to_show filters a list by dismissed id and by its
 * starts_at and expires_at window. format_countdown rounds the time left to whole seconds and
 * formats HH:MM:SS through i18n. The remaining functions read lists, ids, levels and countdown
 * flags from records. Times are read only from string values through _parse.
 */
#include "banners/notices.h"

#include "i18n/i18n.h"

namespace ostrel::notices {

namespace {

using std::chrono::microseconds;

constexpr long long MICROS_PER_SECOND = 1'000'000;

std::optional<iso_time::Instant> time_field(const Json& notice, const char* key) {
    auto it = notice.find(key);
    // An absent key or an unreadable value gives nullopt, which callers treat as an open bound.
    return it == notice.end() ? std::nullopt : _parse(*it);
}

// A dismissed value that is not a list contains nothing.
bool contains_id(const Json& ids, const Json& id) {
    if (!ids.is_array()) return false;
    for (const auto& known : ids) {
        // Json equality tells 7 from "7" but treats 7 and 7.0 as one number.
        if (known == id) return true;
    }
    return false;
}

// Whole seconds of a duration, rounded to nearest with halves to the even neighbour.
long long round_half_even_seconds(microseconds left) {
    const long long us = left.count();
    long long q = us / MICROS_PER_SECOND;
    long long r = us % MICROS_PER_SECOND;
    // Turns truncating division into floor division. For -1.5 s, -1500000 gives q -1 and r
    // -500000, which becomes q -2 and r 500000; q is even, so the result stays -2.
    if (r < 0) {
        r += MICROS_PER_SECOND;
        --q;
    }
    // Halves go to the even quotient: 2.5 s gives 2, while 3.5 s gives 4.
    if (r > MICROS_PER_SECOND / 2 || (r == MICROS_PER_SECOND / 2 && q % 2 != 0)) ++q;
    return q;
}

std::string at_least_two_digits(long long value) {
    std::string digits = std::to_string(value);
    // Pads to two digits only; 100 hours stays "100".
    return digits.size() < 2 ? "0" + digits : digits;
}

}  // namespace

std::optional<iso_time::Instant> _parse(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return iso_time::parse_instant(value.get_ref<const std::string&>());
}

Json notices_to_show(const Json& notices, std::string_view now_iso, const Json& dismissed_ids,
                     iso_time::Instant current) {
    Json shown = Json::array();
    if (!notices.is_array()) return shown;
    // A readable now_iso wins over `current`.
    const iso_time::Instant now = iso_time::parse_instant(now_iso).value_or(current);
    for (const auto& notice : notices) {
        // Entries that are not objects are skipped. A notice without an id has a null id, so a
        // null in the dismissed list hides every id-less notice.
        if (!notice.is_object() || contains_id(dismissed_ids, notice_id(notice))) continue;
        auto expires = time_field(notice, "expires_at");
        // The expiry is exclusive: a notice is hidden from the instant it expires.
        if (expires && now >= *expires) continue;
        auto starts = time_field(notice, "starts_at");
        // The start is inclusive: a notice shows from the instant it starts.
        if (starts && now < *starts) continue;
        shown.push_back(notice);
    }
    return shown;
}

Json notices_to_show(const Json& notices, std::string_view now_iso, const Json& dismissed_ids) {
    return notices_to_show(notices, now_iso, dismissed_ids, iso_time::now());
}

std::string format_countdown(std::string_view expires_iso, iso_time::Instant now) {
    auto expires = iso_time::parse_instant(expires_iso);
    if (!expires) return "";
    // For example, 3661.4 s left rounds to 3661 and formats as "01:01:01".
    const long long s = round_half_even_seconds(*expires - now);
    // Zero or negative time left, including a past expiry, gives the "publishing" text.
    if (s <= 0) return i18n::t("notice.publishing");
    const std::string time =
        at_least_two_digits(s / 3600) + ":" + at_least_two_digits(s % 3600 / 60) + ":" + at_least_two_digits(s % 60);
    return i18n::t("notice.publishes_in", i18n::Vars{{"time", time}});
}

std::string format_countdown(std::string_view expires_iso, std::string_view now_iso) {
    auto now = iso_time::parse_instant(now_iso);
    if (!now) return "";
    return format_countdown(expires_iso, *now);
}

Json notice_list(const Json& payload) {
    if (!payload.is_object()) return Json::array();
    auto it = payload.find("notices");
    // A missing key, null or non-list value yields an empty list; otherwise a copy of the list.
    return it != payload.end() && it->is_array() ? *it : Json::array();
}

bool has_countdown(const Json& payload) {
    for (const auto& notice : notice_list(payload)) {
        if (notice.is_object() && truthy(notice.value("countdown", Json(nullptr)))) return true;
    }
    return false;
}

Json with_dismissed(Json dismissed_ids, const Json& id) {
    // A value that is not a list is replaced by an empty one before adding.
    if (!dismissed_ids.is_array()) dismissed_ids = Json::array();
    if (!contains_id(dismissed_ids, id)) dismissed_ids.push_back(id);
    return dismissed_ids;
}

Json notice_id(const Notice& notice) {
    if (!notice.is_object()) return nullptr;
    auto it = notice.find("id");
    // An absent id is null, so all notices without an id share one identity.
    return it == notice.end() ? Json(nullptr) : *it;
}

std::string level_of(const Notice& notice) {
    const Json level = notice.is_object() ? notice.value("level", Json(nullptr)) : Json(nullptr);
    // Only these two exact strings pass; any other string or non-string value is "info".
    if (level == "warning" || level == "critical") return level.get<std::string>();
    return "info";
}

}  // namespace ostrel::notices
