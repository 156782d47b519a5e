/*
 * Parses and formats the relay's ISO-8601 dates and instants with std::chrono, and turns instants
 * into local calendar days and wall-clock text. parse_instant reads the date with parse_date, then
 * a separator, the time of day and the offset, through small take_* helpers. Each helper consumes
 * from the front of a string_view and gives nullopt on any mismatch. The offset is subtracted to
 * reach UTC. A local offset is either given explicitly, comes from an injected OffsetFn, or comes
 * from system_local_offset, which compares the machine's broken-down local time with the same
 * instant read as UTC.
 */
#include "util/iso_time.h"

#include <ctime>

namespace ostrel::iso_time {

namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::minutes;
using std::chrono::seconds;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` decimal digits at the front of `text` and consumes them.
std::optional<int> take_digits(std::string_view& text, size_t count) {
    // Consumes nothing unless all `count` characters are digits, so "2a" with count 2 fails and
    // leaves the view whole.
    if (text.size() < count) return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!is_digit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    text.remove_prefix(count);
    return value;
}

bool take_char(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

// Byte length of the UTF-8 sequence that starts with `lead`; 0 when it is no lead byte.
size_t utf8_length(unsigned char lead) {
    // Goes by the high bits: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx three and 11110xxx four;
    // a continuation byte 10xxxxxx gives 0.
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// The separator between date and time: one character that is not a digit.
bool take_separator(std::string_view& text) {
    // A digit is refused, so a date glued straight to its hours does not parse; 'T', a space or
    // one multibyte character is accepted once its continuation bytes check out.
    if (text.empty() || is_digit(text.front())) return false;
    size_t len = utf8_length(static_cast<unsigned char>(text.front()));
    if (len == 0 || len > text.size()) return false;
    for (size_t i = 1; i < len; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return false;
    }
    text.remove_prefix(len);
    return true;
}

// "HH:MM[:SS[.fraction]]" → time of day.
std::optional<microseconds> take_time_of_day(std::string_view& text) {
    auto h = take_digits(text, 2);
    // Hours run 0–23 and minutes 0–59; seconds and fraction are optional, so "10:30" is 10 h 30
    // min.
    if (!h || *h > 23 || !take_char(text, ':')) return std::nullopt;
    auto m = take_digits(text, 2);
    if (!m || *m > 59) return std::nullopt;
    microseconds value = hours(*h) + minutes(*m);
    if (!take_char(text, ':')) return value;
    auto s = take_digits(text, 2);
    // Seconds stop at 59, so a leap second ":60" is not read.
    if (!s || *s > 59) return std::nullopt;
    value += seconds(*s);
    if (text.empty() || (text.front() != '.' && text.front() != ',')) return value;
    // Either '.' or ',' starts the fraction, which needs at least one digit.
    text.remove_prefix(1);
    size_t count = 0;
    long long micros = 0;
    while (count < text.size() && is_digit(text[count])) {
        if (count < 6) micros = micros * 10 + (text[count] - '0');
        ++count;
    }
    if (count == 0) return std::nullopt;
    // Short fractions are scaled to six digits: ".5" reads 5 and is multiplied by 10 five times
    // into 500000 µs; ".1234567" keeps 123456.
    for (size_t i = count; i < 6; ++i) micros *= 10;
    text.remove_prefix(count);
    return value + microseconds(micros);
}

// "Z", "±HH:MM", "±HHMM" or "±HH" filling all of `text`; empty text is UTC.
std::optional<minutes> take_offset(std::string_view text) {
    // The offset must use up all remaining text, so anything after it fails the whole instant.
    if (text.empty()) return minutes(0);
    if (text == "Z") return minutes(0);
    int sign = 0;
    if (text.front() == '+') sign = 1;
    if (text.front() == '-') sign = -1;
    if (sign == 0) return std::nullopt;
    text.remove_prefix(1);
    auto h = take_digits(text, 2);
    if (!h || *h > 23) return std::nullopt;
    int m = 0;
    if (!text.empty()) {
        // The colon is optional, so "+0530" and "+05:30" both give 330 minutes, and "-05" gives
        // -300.
        take_char(text, ':');
        auto mm = take_digits(text, 2);
        if (!mm || *mm > 59 || !text.empty()) return std::nullopt;
        m = *mm;
    }
    return minutes(sign * (*h * 60 + m));
}

void append_two(std::string& out, long value) {
    // Writes the last two decimal digits, so 7 becomes "07".
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

std::string format_hms(microseconds since_midnight) {
    // Any fraction is floored away here; format_utc appends it separately.
    auto secs = std::chrono::floor<seconds>(since_midnight);
    std::chrono::hh_mm_ss<seconds> hms(secs);
    std::string out;
    append_two(out, hms.hours().count());
    out += ':';
    append_two(out, hms.minutes().count());
    out += ':';
    append_two(out, hms.seconds().count());
    return out;
}

}  // namespace

std::optional<Date> parse_date(std::string_view text) {
    // Exactly ten characters; year 0000 is refused, and ymd.ok() rejects month 13 or a February 29
    // outside a leap year.
    if (text.size() != 10) return std::nullopt;
    auto y = take_digits(text, 4);
    if (!y || *y == 0 || !take_char(text, '-')) return std::nullopt;
    auto m = take_digits(text, 2);
    if (!m || !take_char(text, '-')) return std::nullopt;
    auto d = take_digits(text, 2);
    if (!d) return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year(*y), std::chrono::month(static_cast<unsigned>(*m)),
                                    std::chrono::day(static_cast<unsigned>(*d))};
    if (!ymd.ok()) return std::nullopt;
    return Date(ymd);
}

std::optional<Instant> parse_instant(std::string_view text) {
    if (text.size() < 10) return std::nullopt;
    auto date = parse_date(text.substr(0, 10));
    if (!date) return std::nullopt;
    std::string_view rest = text.substr(10);
    Instant midnight{*date};
    if (rest.empty()) return midnight;
    if (!take_separator(rest)) return std::nullopt;
    auto time_of_day = take_time_of_day(rest);
    if (!time_of_day) return std::nullopt;
    auto offset = take_offset(rest);
    if (!offset) return std::nullopt;
    // Local time minus its offset is UTC: 10:00 at +02:00 becomes 08:00 UTC.
    return midnight + *time_of_day - *offset;
}

std::string format_date(Date day) {
    std::chrono::year_month_day ymd(day);
    int year = static_cast<int>(ymd.year());
    std::string out;
    if (year < 0) {
        out += '-';
        year = -year;
    }
    std::string digits = std::to_string(year);
    // Years below 1000 are zero-padded to four digits, so 987 prints as "0987"; a negative year
    // gets its sign before the padding.
    if (digits.size() < 4) out.append(4 - digits.size(), '0');
    out += digits;
    out += '-';
    append_two(out, static_cast<unsigned>(ymd.month()));
    out += '-';
    append_two(out, static_cast<unsigned>(ymd.day()));
    return out;
}

std::string format_utc(Instant instant) {
    // Flooring rather than truncating keeps since_midnight non-negative for instants before 1970,
    // so the date and the time refer to the same day.
    auto day = std::chrono::floor<days>(instant);
    auto since_midnight = instant - day;
    std::string out = format_date(day) + "T" + format_hms(since_midnight);
    // The microsecond remainder is left-padded to six digits: 500 µs prints ".000500", and a whole
    // second prints no fraction.
    auto micros = (since_midnight % seconds(1)).count();
    if (micros != 0) {
        std::string frac = std::to_string(micros);
        out += '.';
        out.append(6 - frac.size(), '0');
        out += frac;
    }
    return out + "Z";
}

long days_between(Date from, Date to) { return static_cast<long>((to - from).count()); }

// ISO encoding runs from Monday 1 to Sunday 7; subtracting 1 gives Monday 0.
int weekday(Date day) { return static_cast<int>(std::chrono::weekday(day).iso_encoding()) - 1; }

Date add_days(Date day, long count) { return day + days(count); }

Instant now() { return std::chrono::time_point_cast<microseconds>(std::chrono::system_clock::now()); }

std::optional<std::tm> local_calendar(std::time_t t) {
    std::tm local{};
#ifdef _WIN32
    // localtime_s returns 0 on success and localtime_r returns null on failure; both write into
    // the caller's tm.
    if (localtime_s(&local, &t) != 0) return std::nullopt;
#else
    if (localtime_r(&t, &local) == nullptr) return std::nullopt;
#endif
    return local;
}

Offset system_local_offset(Instant instant) {
    const std::time_t tt = static_cast<std::time_t>(std::chrono::floor<seconds>(instant).time_since_epoch().count());
    const auto calendar = local_calendar(tt);
    if (!calendar) return Offset(0);
    const std::tm& local = *calendar;
    std::chrono::year_month_day ymd{std::chrono::year(local.tm_year + 1900),
                                    std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                    std::chrono::day(static_cast<unsigned>(local.tm_mday))};
    // Rebuilds the local wall clock as if it were UTC; its distance from the true instant is the
    // offset. Local 09:00 at 12:00 UTC gives -10800 s.
    auto wall =
        std::chrono::sys_seconds(Date(ymd)) + hours(local.tm_hour) + minutes(local.tm_min) + seconds(local.tm_sec);
    return std::chrono::duration_cast<Offset>(wall - std::chrono::sys_seconds(seconds(tt)));
}

// Shifts into local time before flooring to days, so 23:30 UTC at +02:00 falls on the next local
// day.
Date local_date(Instant instant, Offset offset) { return std::chrono::floor<days>(instant + offset); }

Date local_date(Instant instant) { return local_date(instant, system_local_offset(instant)); }

Date local_today(Instant now_instant, const OffsetFn& offset_of) {
    // An empty offset_of means UTC.
    return local_date(now_instant, offset_of ? offset_of(now_instant) : Offset(0));
}

std::string format_local_minutes(Instant instant, Offset offset) {
    auto local = instant + offset;
    auto day = std::chrono::floor<days>(local);
    // Keeps the HH:MM part of the time text; seconds are cut off, not rounded.
    return format_date(day) + " " + format_hms(local - day).substr(0, 5);
}

std::optional<std::string> utc_text_to_local(std::string_view iso_text, Offset offset) {
    auto instant = parse_instant(iso_text);
    if (!instant) return std::nullopt;
    return format_local_minutes(*instant, offset);
}

std::optional<std::string> utc_text_to_local(std::string_view iso_text, const OffsetFn& offset_of) {
    auto instant = parse_instant(iso_text);
    if (!instant) return std::nullopt;
    return format_local_minutes(*instant, offset_of ? offset_of(*instant) : Offset(0));
}

std::optional<std::string> utc_text_to_local(std::string_view iso_text) {
    // The offset is looked up for each parsed instant, so it is the one in force at that moment.
    return utc_text_to_local(iso_text, OffsetFn(&system_local_offset));
}

}  // namespace ostrel::iso_time
