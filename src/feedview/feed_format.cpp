/*
 * Formats relay time stamps, meta lines, shortened links and sentiment words for display. For a
 * time stamp, each "Z" becomes "+00:00" and the basic digit form becomes the extended form before
 * the ISO time conversion; if the conversion fails, the raw text is cut down and shown instead.
 */
#include "feedview/feed_format.h"

#include <algorithm>
#include <cctype>

#include "i18n/i18n.h"
#include "util/text.h"
#include "util/unicode.h"

namespace ostrel {

namespace {

bool all_digits(std::string_view text) {
    // Empty text does not count as all digits.
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// "20250314T120500" (basic form) → "2025-03-14T12:05:00"; other text is left alone.
std::string extended_form(std::string_view text) {
    // Eight leading digits are required, with no ninth digit: "2025-03-14…" and a run of twelve
    // digits both come back unchanged.
    if (text.size() < 8 || !all_digits(text.substr(0, 8)) ||
        (text.size() > 8 && std::isdigit(static_cast<unsigned char>(text[8])))) {
        return std::string(text);
    }
    std::string out =
        std::string(text.substr(0, 4)) + "-" + std::string(text.substr(4, 2)) + "-" + std::string(text.substr(6, 2));
    if (text.size() == 8) return out;
    // The separator after the date, such as "T", is copied as it stands.
    out += text[8];
    std::string_view rest = text.substr(9);
    std::size_t digits = 0;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
    // Only HHMM or HHMMSS is rewritten; "20250314T12" comes back whole. Whatever follows the
    // digits, such as an offset, is appended unchanged.
    if (digits != 4 && digits != 6) return std::string(text);
    out += std::string(rest.substr(0, 2)) + ":" + std::string(rest.substr(2, 2));
    if (digits == 6) out += ":" + std::string(rest.substr(4, 2));
    out += rest.substr(digits);
    return out;
}

// The first `count` code points of the text.
std::string first_code_points(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) unicode::next_code_point(text, pos);
    return std::string(text.substr(0, pos));
}

std::size_t code_point_count(std::string_view text) {
    std::size_t pos = 0;
    std::size_t n = 0;
    while (pos < text.size()) {
        unicode::next_code_point(text, pos);
        ++n;
    }
    return n;
}

}  // namespace

std::string _fmt_ts_local(const Json& ts, const iso_time::OffsetFn& offset_of) {
    const std::string text = text_of(ts);
    if (text.empty()) return "";
    std::string utc = text;
    // The search resumes six characters on, past the inserted text. "20250314T120500Z" becomes
    // "20250314T120500+00:00", which extended_form turns into "2025-03-14T12:05:00+00:00".
    for (std::size_t at = utc.find('Z'); at != std::string::npos; at = utc.find('Z', at + 6)) {
        utc.replace(at, 1, "+00:00");
    }
    const auto local = offset_of ? iso_time::utc_text_to_local(extended_form(utc), offset_of)
                                 : iso_time::utc_text_to_local(extended_form(utc));
    if (local) return *local;
    // The fallback cuts the original text by code points, so no character is split. Changing bytes
    // equal to "T" cannot touch a multi-byte UTF-8 character, whose bytes are all above ASCII.
    std::string head = first_code_points(text, 16);
    for (char& c : head) {
        if (c == 'T') c = ' ';
    }
    return head;
}

}  // namespace ostrel

namespace ostrel::feedview {

std::string link_display_text(std::string_view link) {
    // A link of 75 code points shows its first 57 and "…", 58 in all; a link of 60 or fewer is
    // shown whole.
    if (code_point_count(link) <= LINK_SHOWN_MAX) return std::string(link);
    return first_code_points(link, LINK_CUT) + "…";
}

std::string meta_text(std::string_view label, long long impact, std::string_view time) {
    std::string out(label);
    out += "  [" + std::to_string(impact) + "]  ";
    out += time;
    return out;
}

std::string raw_sentiment(const Json& item) {
    std::string value = unicode::to_lower(field_text(item, "sentimento"));
    return value.empty() ? "neutro" : value;
}

}  // namespace ostrel::feedview
