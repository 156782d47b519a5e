#pragma once
// Small text helpers shared by every layer.
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// Removes ASCII white space (blank, tab, CR, LF, VT, FF) from both ends.
std::string_view trim(std::string_view text);

// Reads a base-10 whole number with optional surrounding blanks and one sign;
// nullopt for anything else (empty text, letters, fractions, overflow).
std::optional<long long> parse_whole_number(std::string_view text);

// ASCII lower-casing.
std::string ascii_lower(std::string_view text);

bool starts_with(std::string_view text, std::string_view prefix);

// `text` with its control characters written out, so that it stays on one line of a
// log and reads in its own order: LF, CR and tab as "\\n", "\\r", "\\t"; a backslash
// doubled; the other C0 controls and DEL as "\\xHH"; the C1 controls, the line and
// paragraph separators and the direction marks, embeddings, overrides and isolates
// (U+0080-U+009F, U+061C, U+200E-U+200F, U+2028-U+202E, U+2066-U+2069) as "\\u{HHHH}".
// Everything else, invalid UTF-8 included, is kept byte for byte.
std::string escape_controls(std::string_view text);

}  // namespace ostrel
