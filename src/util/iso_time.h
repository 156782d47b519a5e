#pragma once
// ISO-8601 times and dates as the relay writes them, and calendar-day arithmetic.
// Readers never throw: text that cannot be read is "absent" (nullopt).
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::iso_time {

// An absolute instant in UTC with microsecond resolution.
using Instant = std::chrono::sys_time<std::chrono::microseconds>;
// A calendar day.
using Date = std::chrono::sys_days;
// Offset of a local time zone from UTC (local = UTC + offset).
using Offset = std::chrono::seconds;
// The local offset in force at an instant; injectable so tests need no real zone.
using OffsetFn = std::function<Offset(Instant)>;

// Reads "YYYY-MM-DD", optionally followed by one separator character and
// "HH:MM[:SS[.fraction]]", optionally followed by "Z" or an offset "±HH:MM", "±HHMM" or
// "±HH". No offset means UTC; a date alone means midnight UTC. Fraction digits past
// the sixth are dropped.
std::optional<Instant> parse_instant(std::string_view text);

// Reads exactly "YYYY-MM-DD" naming a real calendar day (years 0001 to 9999).
std::optional<Date> parse_date(std::string_view text);

std::string format_date(Date day);        // "YYYY-MM-DD"
std::string format_utc(Instant instant);  // "YYYY-MM-DDTHH:MM:SS[.ffffff]Z"

long days_between(Date from, Date to);  // to − from, in whole days
int weekday(Date day);                  // Monday 0 … Sunday 6
Date add_days(Date day, long days);

Instant now();

// The machine's local calendar time of `t` (thread-safe; nullopt when it cannot be learned).
std::optional<std::tm> local_calendar(std::time_t t);

// Offset of the machine's local time zone at `instant` (0 when it cannot be learned).
Offset system_local_offset(Instant instant);

// The local calendar day of an instant, with an explicit offset or the real zone.
Date local_date(Instant instant, Offset offset);
Date local_date(Instant instant);
// Today's local calendar day through an injectable offset source.
Date local_today(Instant now_instant, const OffsetFn& offset_of);

// Local wall-clock text "YYYY-MM-DD HH:MM" of an instant.
std::string format_local_minutes(Instant instant, Offset offset);

// "UTC ISO text → local 'YYYY-MM-DD HH:MM'": nullopt when the text cannot be read.
std::optional<std::string> utc_text_to_local(std::string_view iso_text, Offset offset);
std::optional<std::string> utc_text_to_local(std::string_view iso_text, const OffsetFn& offset_of);
std::optional<std::string> utc_text_to_local(std::string_view iso_text);

}  // namespace ostrel::iso_time
