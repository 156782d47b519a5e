#pragma once
// Small helpers of the relay simulator: times, dates, digests and text folding.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::sim {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;

// "2026-12-15T11:20:00.123Z"
std::string iso_ms(TimePoint t);
// "2026-12-15T11:20:00Z"
std::string iso_seconds(TimePoint t);
// Reads "YYYY-MM-DD[Thh:mm[:ss[.fff]]][Z]" as UTC; nullopt when unreadable.
std::optional<TimePoint> parse_iso(std::string_view text);

// A calendar day as days since 1970-01-01, and back.
struct Date {
    int year;
    unsigned month;
    unsigned day;
};
long days_from_civil(Date d);
Date civil_from_days(long days);
std::string iso_date(Date d);
Date utc_date(TimePoint t);
// 0 = Monday … 6 = Sunday
int weekday(long days);

std::string sha256_hex(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);  // raw bytes
std::string base64url(std::string_view data);                          // no padding
std::optional<std::string> base64url_decode(std::string_view text);

// Lower case without accents, for matching search terms ("Petróleo" → "petroleo").
std::string fold(std::string_view text);

}  // namespace ostrel::sim
