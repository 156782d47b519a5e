#pragma once
// Version comparison for the announcement banner: versions are read as three numbers.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/json.h"

namespace ostrel::update_check {

struct VersionTriple {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    auto operator<=>(const VersionTriple&) const = default;
};

// The first three runs of decimal digits, missing places 0 ("v2.1" → 2.1.0,
// "2.1.14-rc2" → 2.1.14); no digits at all → 0.0.0. Numbers too large for 64 bits
// are capped at the largest value.
VersionTriple parse_semver(std::string_view v);
// The same for a record value: anything that is not text → 0.0.0.
VersionTriple parse_semver_value(const Json& v);

// The announcement's `latest` when it is text, else "" (a version that is no text
// is never newer).
std::string announced_latest(const Json& announcement);

// The banner text of an announcement: its `message` when that is non-empty text, else
// the standard text naming `latest`, in the active language.
std::string announcement_text(const Json& announcement, const std::string& latest);
// The announcement's download address, trimmed; "" when absent or not text.
std::string announcement_url(const Json& announcement);

// `latest` is newer than `local` and, unless `dismissed` is empty, newer than it too.
bool is_update_available(std::string_view local, std::string_view latest, std::string_view dismissed);

}  // namespace ostrel::update_check
