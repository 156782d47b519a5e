/*
 * Checks how the update banner reads version strings and announcements, and when it offers a newer
 * version. parse_semver is driven through a table of strings, and the JSON-level helpers are
 * checked against values of the wrong type. is_update_available is checked against
 * version::VERSION and a dismissed version. announcement_text and announcement_url are checked for
 * their fallbacks. announcement_text reads the global i18n language, so that test sets the
 * language before each expectation that depends on it.
 */
#include "banners/update_check.h"

#include <gtest/gtest.h>

#include <limits>

#include "i18n/i18n.h"
#include "util/version.h"

namespace ostrel::update_check {
namespace {

// One parse_semver input and the major, minor and patch values it must produce.
struct SemverCase {
    std::string text;
    VersionTriple triple;
};

class ParseSemverTest : public ::testing::TestWithParam<SemverCase> {};

TEST_P(ParseSemverTest, TakesTheFirstThreeNumbers) {
    const auto t = parse_semver(GetParam().text);
    const auto& e = GetParam().triple;
    // Comparing the three fields as tuples shows all of them on failure, and the streamed text
    // names the failing case.
    EXPECT_EQ(std::make_tuple(t.major, t.minor, t.patch), std::make_tuple(e.major, e.minor, e.patch))
        << GetParam().text;
}

// Expected value of a component too large for std::uint64_t: the overflowing case below requires
// the parse to clamp to this maximum rather than wrap or fail.
constexpr auto MAX = std::numeric_limits<std::uint64_t>::max();

// Cases: a leading "v" is skipped; missing minor or patch become 0; a fourth number and a "-rc2"
// suffix are ignored; leading zeros still read as decimal, so "007.08" gives 7.8.0. Text with no
// ASCII digits gives 0.0.0, and so does the last case, whose digits are not ASCII.
INSTANTIATE_TEST_SUITE_P(Versions, ParseSemverTest,
                         ::testing::Values(SemverCase{"2.1.14", {2, 1, 14}}, SemverCase{"v2.1", {2, 1, 0}},
                                           SemverCase{"10", {10, 0, 0}}, SemverCase{"1.2.3.4", {1, 2, 3}},
                                           SemverCase{"2.1.14-rc2", {2, 1, 14}}, SemverCase{"abc", {0, 0, 0}},
                                           SemverCase{"", {0, 0, 0}}, SemverCase{"..-", {0, 0, 0}},
                                           SemverCase{"007.08", {7, 8, 0}},
                                           SemverCase{"1.99999999999999999999999.2", {1, MAX, 2}},
                                           SemverCase{"versão ٣.١", {0, 0, 0}}));

// parse_semver_value accepts only JSON strings, so the number 3 gives the zero triple rather than
// 3.0.0. announced_latest returns "latest" only when the value is an object and that field is a
// string; otherwise it returns an empty string.
TEST(ParseSemverTest, ValuesThatAreNotText) {
    EXPECT_EQ(parse_semver_value(Json(3)), VersionTriple{});
    EXPECT_EQ(parse_semver_value(Json(nullptr)), VersionTriple{});
    EXPECT_EQ(parse_semver_value(Json("3.1")), (VersionTriple{3, 1, 0}));
    EXPECT_EQ(announced_latest(Json{{"latest", "2.2"}}), "2.2");
    EXPECT_EQ(announced_latest(Json{{"latest", 3}}), "");
    EXPECT_EQ(announced_latest(Json("2.2")), "");
}

// Announced latest version, dismissed version ("" for none) and whether an update must be
// reported.
struct UpdateCase {
    std::string latest;
    std::string dismissed;
    bool available;
};

class UpdateAvailableTest : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(UpdateAvailableTest, AgainstTheRunningVersion) {
    EXPECT_EQ(is_update_available(version::VERSION, GetParam().latest, GetParam().dismissed), GetParam().available)
        << GetParam().latest << " dismissed " << GetParam().dismissed;
}

// These expectations only hold if version::VERSION parses to 2.1.14: equal or lower versions are
// not updates. A dismissed version at or above the announced one hides it, e.g. 2.2.5 against a
// dismissed 2.3.0. A dismissed value that is not a version does not hide 2.2.5.
INSTANTIATE_TEST_SUITE_P(Announcements, UpdateAvailableTest,
                         ::testing::Values(UpdateCase{"2.1.14", "", false}, UpdateCase{"2.1.9", "", false},
                                           UpdateCase{"2.1.15", "", true}, UpdateCase{"2.2", "", true},
                                           UpdateCase{"3", "", true}, UpdateCase{"", "", false},
                                           UpdateCase{"latest", "", false}, UpdateCase{"2.2.0", "2.2.0", false},
                                           UpdateCase{"2.2.1", "2.2.0", true}, UpdateCase{"2.2.5", "2.3.0", false},
                                           UpdateCase{"2.2.5", "garbage", true}));

// Ties the compiled-in version constant to the build's project version macro, so the cases above
// follow the real release.
TEST(VersionTest, IsTheProjectVersion) { EXPECT_EQ(version::VERSION, OSTREL_PROJECT_VERSION); }

// A message that is missing, empty or not a string falls back to the translated template with the
// version filled in. A non-empty message is returned unchanged, markup included.
TEST(AnnouncementTest, TextAndAddress) {
    i18n::set_language("en");
    EXPECT_EQ(announcement_text(Json{{"latest", "2.2"}}, "2.2"), "New version 2.2 available.");
    EXPECT_EQ(announcement_text(Json{{"message", ""}}, "2.2"), "New version 2.2 available.");
    EXPECT_EQ(announcement_text(Json{{"message", 5}}, "2.2"), "New version 2.2 available.");
    EXPECT_EQ(announcement_text(Json{{"message", "<b>Já</b>"}}, "2.2"), "<b>Já</b>");
    i18n::set_language("pt");
    EXPECT_EQ(announcement_text(Json::object(), "3"), "Nova versão 3 disponível.");

    // The address is trimmed of surrounding whitespace; null, a missing field and a non-object
    // value all give an empty string.
    EXPECT_EQ(announcement_url(Json{{"url", "  https://x.example/dl \n"}}), "https://x.example/dl");
    EXPECT_EQ(announcement_url(Json{{"url", nullptr}}), "");
    EXPECT_EQ(announcement_url(Json::object()), "");
    EXPECT_EQ(announcement_url(Json("https://x.example")), "");
}

}  // namespace
}  // namespace ostrel::update_check
