/*
 * UTF-8 helpers built on utf8proc. Every walk goes through next_code_point. It decodes one code
 * point, with a fast path for ASCII, and reads an invalid byte as U+FFFD while advancing by one
 * byte. That is why no function here fails on bad input. trim, first_code_points and split_ws
 * return views into the caller's text, so the results must not outlive it. The case mappings,
 * make_valid and strip_marks build new strings.
 */
#include "util/unicode.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace ostrel::unicode {

namespace {

const utf8proc_uint8_t* bytes(std::string_view text) { return reinterpret_cast<const utf8proc_uint8_t*>(text.data()); }

}  // namespace

char32_t next_code_point(std::string_view text, size_t& pos, bool* valid) {
    // Precondition: pos < text.size(). text[pos] is read unchecked, and every loop in this file
    // tests the bound before calling.
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
        ++pos;
        if (valid != nullptr) *valid = true;
        return c;
    }
    utf8proc_int32_t cp = -1;
    auto len = utf8proc_iterate(bytes(text) + pos, static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    // A truncated or malformed sequence gives a length of 0 or less. The reader then moves on by a
    // single byte, so the following bytes can still start a valid code point.
    if (len <= 0 || cp < 0) {
        ++pos;
        if (valid != nullptr) *valid = false;
        return REPLACEMENT_CHAR;
    }
    pos += static_cast<size_t>(len);
    if (valid != nullptr) *valid = true;
    return static_cast<char32_t>(cp);
}

void append_utf8(std::string& out, char32_t cp) {
    utf8proc_uint8_t buf[4];
    auto len = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
}

bool is_space(char32_t cp) {
    // 0x09 to 0x0D are TAB, LF, VT, FF and CR. Nothing else below NEL is white space, which spares
    // the category lookup.
    if (cp == ' ' || (cp >= 0x09 && cp <= 0x0D)) return true;
    if (cp < 0x85) return false;
    // NEL is a control (category Cc), not a separator, so it needs its own test.
    if (cp == 0x85) return true;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
        case UTF8PROC_CATEGORY_ZS:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP: return true;
        default: return false;
    }
}

// TAB is left out: 0x0A to 0x0D start at LF.
bool is_line_break(char32_t cp) { return (cp >= 0x0A && cp <= 0x0D) || cp == 0x85 || cp == 0x2028 || cp == 0x2029; }

bool is_word_char(char32_t cp) {
    if (cp < 0x80) {
        return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_';
    }
    // Letters and all three number categories count; marks and connector punctuation other than
    // '_' do not.
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO: return true;
        default: return false;
    }
}

std::string_view trim(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t next = begin;
        if (!is_space(next_code_point(text, next))) break;
        begin = next;
    }
    size_t end = begin;
    // end moves to just past each non-space code point. For " a " this gives begin 1 and end 2, so
    // the result is "a". An all-space text gives begin equal to the size and an empty view.
    for (size_t pos = begin; pos < text.size();) {
        if (!is_space(next_code_point(text, pos))) end = pos;
    }
    return text.substr(begin, end - begin);
}

std::string_view first_code_points(std::string_view text, size_t count) {
    size_t pos = 0;
    // A count of 0 yields an empty view; a count beyond the text yields the whole text.
    for (; count > 0 && pos < text.size(); --count) next_code_point(text, pos);
    return text.substr(0, pos);
}

std::vector<std::string_view> split_ws(std::string_view text) {
    std::vector<std::string_view> words;
    size_t start = std::string_view::npos;
    for (size_t pos = 0; pos < text.size();) {
        // `here` keeps the start of the code point before pos advances, so a word ends exactly
        // where its first trailing space begins.
        size_t here = pos;
        if (is_space(next_code_point(text, pos))) {
            if (start != std::string_view::npos) words.push_back(text.substr(start, here - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = here;
        }
    }
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            ++pos;
            continue;
        }
        size_t start = pos;
        bool valid = true;
        char32_t cp = next_code_point(text, pos, &valid);
        if (!valid) {
            // next_code_point has advanced by one byte only, so that single byte is copied and the
            // next byte is decoded on its own.
            out += text[start];
            continue;
        }
        append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
    }
    return out;
}

std::string make_valid(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        size_t start = pos;
        bool valid = true;
        char32_t cp = next_code_point(text, pos, &valid);
        if (valid) {
            // A valid sequence is copied as its original bytes. Each invalid byte becomes its own
            // U+FFFD, so two bad bytes give two replacement characters.
            out.append(text.substr(start, pos - start));
        } else {
            append_utf8(out, cp);
        }
    }
    return out;
}

std::string strip_marks(std::string_view text) {
    // The text is made valid first so utf8proc_map has well-formed input. If mapping still fails
    // (len < 0), the valid text is returned undecomposed.
    const std::string valid = make_valid(text);
    utf8proc_uint8_t* raw = nullptr;
    auto len = utf8proc_map(bytes(valid), static_cast<utf8proc_ssize_t>(valid.size()), &raw,
                            static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STABLE));
    // utf8proc_map allocates with malloc, so std::free releases the buffer. The owner is set
    // before the length check so the buffer is freed on every path.
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(raw, &std::free);
    if (len < 0) return valid;
    std::string_view decomposed(reinterpret_cast<const char*>(raw), static_cast<size_t>(len));
    std::string out;
    out.reserve(decomposed.size());
    for (size_t pos = 0; pos < decomposed.size();) {
        size_t start = pos;
        char32_t cp = next_code_point(decomposed, pos);
        // After decomposition "ó" is "o" followed by U+0301, which is category Mn and dropped.
        // ASCII skips the category lookup.
        if (cp >= 0x80 && utf8proc_category(static_cast<utf8proc_int32_t>(cp)) == UTF8PROC_CATEGORY_MN) {
            continue;
        }
        out.append(decomposed.substr(start, pos - start));
    }
    return out;
}

std::string to_upper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        bool valid = true;
        const char32_t cp = next_code_point(text, pos, &valid);
        if (!valid) {
            out.append(text.substr(start, pos - start));
            continue;
        }
        append_utf8(out, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp))));
    }
    return out;
}

}  // namespace ostrel::unicode
