/*
 * Reads version strings as three unsigned numbers and decides whether an announced version
 * deserves the banner. parse_semver skips every non-digit, collects at most three digit runs
 * through capped_number, and leaves missing places at 0. The defaulted <=> on VersionTriple
 * compares major, then minor, then patch. The text helpers accept any Json and give "" for a
 * non-object or a non-text member.
 */
#include "banners/update_check.h"

#include <array>
#include <limits>

#include "i18n/i18n.h"
#include "util/text.h"

namespace ostrel::update_check {

namespace {

std::uint64_t capped_number(std::string_view digits) {
    constexpr auto MAX = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : digits) {
        // Callers pass only runs of '0'–'9', so each d is 0 to 9.
        const auto d = static_cast<std::uint64_t>(c - '0');
        // value * 10 + d fits exactly when value <= (MAX - d) / 10. A 20-digit run such as
        // 99999999999999999999 exceeds 18446744073709551615 and yields MAX.
        if (value > (MAX - d) / 10) return MAX;
        value = value * 10 + d;
    }
    return value;
}

std::string text_member(const Json& record, const char* key) {
    if (!record.is_object()) return "";
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

VersionTriple parse_semver(std::string_view v) {
    std::array<std::uint64_t, 3> parts{};
    size_t found = 0;
    size_t i = 0;
    while (i < v.size() && found < parts.size()) {
        if (v[i] < '0' || v[i] > '9') {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
        parts[found++] = capped_number(v.substr(start, i - start));
    }
    return VersionTriple{parts[0], parts[1], parts[2]};
}

VersionTriple parse_semver_value(const Json& v) {
    return v.is_string() ? parse_semver(std::string_view(v.get_ref<const std::string&>())) : VersionTriple{};
}

std::string announced_latest(const Json& announcement) { return text_member(announcement, "latest"); }

std::string announcement_text(const Json& announcement, const std::string& latest) {
    std::string message = text_member(announcement, "message");
    // A non-empty `message` from the announcement wins over the translated standard text.
    if (!message.empty()) return message;
    return i18n::t("update.new_version", i18n::Vars{{"latest", latest}});
}

std::string announcement_url(const Json& announcement) { return std::string(trim(text_member(announcement, "url"))); }

bool is_update_available(std::string_view local, std::string_view latest, std::string_view dismissed) {
    if (latest.empty()) return false;
    const VersionTriple newest = parse_semver(latest);
    // Example: running "2.1.0" and announced "2.1" both read 2.1.0, which is not newer, so no
    // banner.
    if (newest <= parse_semver(local)) return false;
    // Example: with "2.2.0" dismissed, an announced "2.2.0" is rejected, while "2.3" shows again.
    if (!dismissed.empty() && newest <= parse_semver(dismissed)) return false;
    return true;
}

}  // namespace ostrel::update_check
