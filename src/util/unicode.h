#pragma once
// Unicode helpers over UTF-8 text (utf8proc underneath). Bytes that are not valid
// UTF-8 never make these fail: case mapping passes them through unchanged, and the
// functions that need well-formed text replace them with U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::unicode {

inline constexpr char32_t REPLACEMENT_CHAR = 0xFFFD;

// Reads the code point at `pos` and advances `pos` past it. An invalid sequence
// yields REPLACEMENT_CHAR and advances by one byte; sets `valid` accordingly when given.
char32_t next_code_point(std::string_view text, size_t& pos, bool* valid = nullptr);

void append_utf8(std::string& out, char32_t cp);

// The White_Space property: separators (Zs, Zl, Zp), TAB to CR, and NEL.
bool is_space(char32_t cp);

// Characters that end a line: LF, VT, FF, CR, NEL, LINE and PARAGRAPH SEPARATOR.
bool is_line_break(char32_t cp);

// Letters, digits (any number) and the underscore: what a word is made of.
bool is_word_char(char32_t cp);

// Removes white space (is_space) from both ends.
std::string_view trim(std::string_view text);

// The first `count` code points of the text (an invalid byte counts as one).
std::string_view first_code_points(std::string_view text, size_t count);

// Cuts at runs of white space; no empty pieces.
std::vector<std::string_view> split_ws(std::string_view text);

// Simple lower-case mapping of every code point (ASCII fast path). Invalid bytes are
// copied as they are, so lower(a + b) == lower(a) + lower(b).
std::string to_lower(std::string_view text);

// Simple upper-case mapping of every code point.
std::string to_upper(std::string_view text);

// The text with every invalid byte replaced by U+FFFD.
std::string make_valid(std::string_view text);

// Canonical decomposition (NFD) followed by the removal of every non-spacing mark
// (category Mn): "Dólar" → "Dolar".
std::string strip_marks(std::string_view text);

}  // namespace ostrel::unicode
