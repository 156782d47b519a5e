/*
 * Contains the simulator's helpers for UTC time text, civil-date arithmetic, digests, base64url
 * and text folding. Dates are handled as day counts from 1970-01-01, computed in 400-year eras.
 * These day counts are shared by `utc_date`, `weekday` and `parse_iso`.
 */
#include "sim_util.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <utf8proc.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace ostrel::sim {

namespace {

std::string format(TimePoint t, bool millis) {
    auto since = t.time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    // The milliseconds are whatever remains below the whole second, and they are printed as three
    // digits.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since - secs).count();
    std::time_t raw = secs.count();
    std::tm utc{};
    gmtime_r(&raw, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::string out = text;
    if (millis) {
        char frac[8];
        std::snprintf(frac, sizeof frac, ".%03d", static_cast<int>(ms));
        out += frac;
    }
    return out + "Z";
}

// Reads exactly `count` ASCII digits starting at `pos`. It fails when the text is too short or
// when any of those characters is not a digit.
bool digits(std::string_view text, size_t pos, size_t count, int& value) {
    if (pos + count > text.size()) return false;
    value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::string iso_ms(TimePoint t) { return format(t, true); }
std::string iso_seconds(TimePoint t) { return format(t, false); }

long days_from_civil(Date d) {
    // Years are counted from March, so a leap day falls at the end of the year. January and
    // February belong to the previous year.
    int y = d.year - (d.month <= 2 ? 1 : 0);
    long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Tracing 1970-01-01: y=1969, era=4, yoe=369, doy=306 and doe=135080. Then 4·146097+135080 =
    // 719468, and subtracting 719468 gives day 0.
    return era * 146097 + static_cast<long>(doe) - 719468;
}

Date civil_from_days(long z) {
    z += 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = static_cast<long>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    unsigned d = doy - (153 * mp + 2) / 5 + 1;
    unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // `m` runs from March as 3 to February as 2. January and February move back into the following
    // year.
    return Date{static_cast<int>(y + (m <= 2 ? 1 : 0)), m, d};
}

std::string iso_date(Date d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", d.year, d.month, d.day);
    return text;
}

Date utc_date(TimePoint t) {
    auto days = std::chrono::floor<std::chrono::days>(t.time_since_epoch()).count();
    return civil_from_days(static_cast<long>(days));
}

// Day 0 (1970-01-01) gives (0+7+3)%7 = 3, which is Thursday. The added 7 keeps days before 1970
// out of negative remainders.
int weekday(long days) { return static_cast<int>(((days % 7) + 7 + 3) % 7); }

std::optional<TimePoint> parse_iso(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (!digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
        !digits(text, 8, 2, d) || mo < 1 || mo > 12 || d < 1 || d > 31) {
        return std::nullopt;
    }
    size_t pos = 10;
    // The time of day is optional, and a space works as well as 'T'. When a time is present, the
    // hour and minutes are required and the seconds are optional.
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == ' ')) {
        if (!digits(text, pos + 1, 2, h) || text.size() < pos + 6 || text[pos + 3] != ':' ||
            !digits(text, pos + 4, 2, mi)) {
            return std::nullopt;
        }
        pos += 6;
        if (pos < text.size() && text[pos] == ':') {
            if (!digits(text, pos + 1, 2, s)) return std::nullopt;
            pos += 3;
        }
        if (pos < text.size() && text[pos] == '.') {
            size_t start = ++pos;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
            // Any number of fraction digits is accepted. Only the first three count, and short
            // fractions are padded on the right: ".5" gives 500 ms, and ".123456" gives 123.
            std::string frac(text.substr(start, std::min<size_t>(3, pos - start)));
            while (frac.size() < 3) frac += '0';
            ms = std::atoi(frac.c_str());
        }
    }
    if (pos < text.size() && text[pos] == 'Z') ++pos;
    // A single optional 'Z' may close the text. Anything else left over, such as an offset like
    // "+03:00", makes the whole text unreadable.
    if (pos != text.size()) return std::nullopt;
    long days = days_from_civil(Date{y, static_cast<unsigned>(mo), static_cast<unsigned>(d)});
    auto t = TimePoint(std::chrono::seconds(days * 86400L + h * 3600L + mi * 60L + s));
    return t + std::chrono::milliseconds(ms);
}

std::string sha256_hex(std::string_view data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : digest) {
        // Each digest byte becomes two lowercase hex digits, so the result is always 64 characters
        // long.
        out += HEX[c >> 4];
        out += HEX[c & 0x0F];
    }
    return out;
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), out, &len);
    // Returns the raw MAC bytes, `len` of them, not hex.
    return std::string(reinterpret_cast<char*>(out), len);
}

std::string base64url(std::string_view data) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : data) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += ALPHABET[(buffer >> bits) & 0x3F];
        }
    }
    // Leftover bits are padded with zeros on the right. "M" (0x4D) gives 010011 and 01→010000,
    // which is "TQ", with no '=' padding.
    if (bits > 0) out += ALPHABET[(buffer << (6 - bits)) & 0x3F];
    return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '-')
            v = 62;
        else if (c == '_')
            v = 63;
        // Any character outside the URL-safe alphabet, '=' padding included, makes the whole input
        // unreadable.
        if (v < 0) return std::nullopt;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // Leftover bits that do not make a full byte are dropped.
    return out;
}

std::string fold(std::string_view text) {
    utf8proc_uint8_t* folded = nullptr;
    auto options = static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK | UTF8PROC_CASEFOLD);
    auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                          static_cast<utf8proc_ssize_t>(text.size()), &folded, options);
    // If utf8proc rejects the input, for example because it is not valid UTF-8, the fallback only
    // lowercases ASCII and leaves accents in place.
    if (n < 0) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    std::string out(reinterpret_cast<char*>(folded), static_cast<size_t>(n));
    std::free(folded);
    return out;
}

}  // namespace ostrel::sim
