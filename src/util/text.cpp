/*
 * ASCII-only text helpers. trim and ascii_lower touch only ASCII bytes. parse_whole_number checks
 * the whole text with std::from_chars. escape_controls walks the bytes once, turning each control
 * into a visible escape and copying every other byte unchanged. hidden_control_at decodes only the
 * three-byte sequences escape_controls needs, E2 80 xx and E2 81 xx, which cover U+2000 to U+207F.
 */
#include "util/text.h"

#include <charconv>

namespace ostrel {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<long long> parse_whole_number(std::string_view text) {
    text = trim(text);
    bool negative = false;
    // The sign is taken off by hand because std::from_chars refuses a leading '+'.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A lone sign such as "-" leaves nothing to read and is refused here.
    if (text.empty()) return std::nullopt;
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must reach the end of the text, so "12ab", "1.5" and "- 5" (a blank after the
    // sign) are all refused.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// substr clamps to the text, so a text shorter than the prefix compares unequal rather than
// throwing.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

namespace {

// The code point of the three-byte sequence at `at` when it is one of the separators or
// direction controls U+200E-U+200F, U+2028-U+202E and U+2066-U+2069; else 0.
unsigned hidden_control_at(std::string_view text, size_t at) {
    // Three bytes must remain from `at`; a sequence cut off at the end of the text is not decoded.
    if (at + 2 >= text.size() || static_cast<unsigned char>(text[at]) != 0xE2) return 0;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    const auto third = static_cast<unsigned char>(text[at + 2]);
    if ((second != 0x80 && second != 0x81) || third < 0x80 || third > 0xBF) return 0;
    // Decoding example: E2 80 AE gives 0x2000 + (0 << 6) + 0x2E = U+202E, and E2 81 A6 gives
    // 0x2000 + 0x40 + 0x26 = U+2066.
    const unsigned code = 0x2000u + ((second & 0x3Fu) << 6) + (third & 0x3Fu);
    const bool hidden = (code >= 0x200E && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
                        (code >= 0x2066 && code <= 0x2069);
    return hidden ? code : 0;
}

}  // namespace

std::string escape_controls(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    const auto written_out = [](std::string& out, unsigned code) {
        out += "\\u{";
        for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(code >> shift) & 0x0F];
        out += '}';
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";  // so that a written-out control cannot be forged
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            written_out(out, static_cast<unsigned char>(text[++i]));
        } else if (c == 0xD8 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x9C) {
            written_out(out, 0x061C);  // the Arabic letter mark
            ++i;
        } else if (const unsigned code = hidden_control_at(text, i); code != 0) {
            written_out(out, code);
            // Together with the loop's ++i, this steps past all three bytes of the sequence.
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace ostrel
