#include "banners/notices.h"

#include "i18n/i18n.h"

namespace ostrel::notices {

namespace {

using std::chrono::microseconds;

constexpr long long MICROS_PER_SECOND = 1'000'000;

std::optional<iso_time::Instant> time_field(const Json& notice, const char* key) {
    auto it = notice.find(key);
    return it == notice.end() ? std::nullopt : _parse(*it);
}

bool is_dismissed(const Json& notice, const Json& dismissed_ids) {
    if (!dismissed_ids.is_array()) return false;
    auto it = notice.find("id");
    const Json id = it == notice.end() ? Json(nullptr) : *it;
    for (const auto& dismissed : dismissed_ids) {
        // Json equality tells 7 from "7" but treats 7 and 7.0 as one number.
        if (dismissed == id) return true;
    }
    return false;
}

// Whole seconds of a duration, rounded to nearest with halves to the even neighbour.
long long round_half_even_seconds(microseconds left) {
    const long long us = left.count();
    long long q = us / MICROS_PER_SECOND;
    long long r = us % MICROS_PER_SECOND;
    if (r < 0) {
        r += MICROS_PER_SECOND;
        --q;
    }
    if (r > MICROS_PER_SECOND / 2 || (r == MICROS_PER_SECOND / 2 && q % 2 != 0)) ++q;
    return q;
}

std::string at_least_two_digits(long long value) {
    std::string digits = std::to_string(value);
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
    const iso_time::Instant now = iso_time::parse_instant(now_iso).value_or(current);
    for (const auto& notice : notices) {
        if (!notice.is_object() || is_dismissed(notice, dismissed_ids)) continue;
        auto expires = time_field(notice, "expires_at");
        if (expires && now >= *expires) continue;
        auto starts = time_field(notice, "starts_at");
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
    const long long s = round_half_even_seconds(*expires - now);
    if (s <= 0) return i18n::t("notice.publishing");
    const std::string time = at_least_two_digits(s / 3600) + ":" + at_least_two_digits(s % 3600 / 60) + ":" +
                             at_least_two_digits(s % 60);
    return i18n::t("notice.publishes_in", i18n::Vars{{"time", time}});
}

std::string format_countdown(std::string_view expires_iso, std::string_view now_iso) {
    auto now = iso_time::parse_instant(now_iso);
    if (!now) return "";
    return format_countdown(expires_iso, *now);
}

std::string level_of(const Notice& notice) {
    const Json level = notice.is_object() ? notice.value("level", Json(nullptr)) : Json(nullptr);
    if (level == "warning" || level == "critical") return level.get<std::string>();
    return "info";
}

}  // namespace ostrel::notices
