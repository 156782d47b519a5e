/*
 * Tests notice filtering and countdown text. notices_to_show keeps each notice whose start has
 * passed and whose expiry has not at the given now text. It falls back to the clock argument when
 * that text cannot be read, and drops notices whose id is in the dismissed list. with_dismissed
 * grows that list without repeats. format_countdown writes the time left until publishing in the
 * active language, and the smaller helpers read a notice's level, id and times and the payload's
 * list.
 */
#include "banners/notices.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"

namespace ostrel::notices {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

const std::string NOW = "2026-07-03T10:00:00Z";

// Dereferences the parse result unchecked, so only valid time text may be passed.
iso_time::Instant at(std::string_view text) { return *iso_time::parse_instant(text); }

// A missing id comes back as null, so absent and null ids look the same here.
std::vector<Json> ids_of(const Json& shown) {
    std::vector<Json> ids;
    for (const auto& n : shown) ids.push_back(n.value("id", Json(nullptr)));
    return ids;
}

// Start is inclusive and expiry exclusive. An offset three hours behind UTC with one second left
// is still shown. Unreadable bounds impose no limit, and non-object entries are dropped. The clock
// argument lies far in the past and goes unused because NOW parses.
TEST(NoticesToShowTest, KeepsNoticesBetweenStartAndExpiry) {
    const Json notices = Json::array({
        Json{{"id", 1}, {"expires_at", NOW}},                          // expiry equal to now: hidden
        Json{{"id", 2}, {"starts_at", NOW}},                           // start equal to now: shown
        Json{{"id", 3}, {"starts_at", "2026-07-03T10:00:01Z"}},        // not yet
        Json{{"id", 4}, {"expires_at", "2026-07-03T07:00:01-03:00"}},  // one second left
        Json{{"id", 5}, {"starts_at", "ontem"}, {"expires_at", 17}},   // unreadable bounds are open
        Json{{"id", 6}, {"expires_at", "2026-07-03T10:00:00"}},        // no offset is UTC: hidden
        Json{{"id", 7}, {"expires_at", "2026-07-03"}},                 // midnight: hidden
        "junk",
    });
    EXPECT_EQ(ids_of(notices_to_show(notices, NOW, Json::array(), at("2000-01-01"))), (std::vector<Json>{2, 4, 5}));
}

// Empty or unreadable now text falls back to the clock argument, while readable text wins even
// when it differs from the clock by two hours.
TEST(NoticesToShowTest, UnreadableNowFallsBackToTheGivenClock) {
    const Json notices = Json::array({Json{{"id", 1}, {"expires_at", "2026-07-03T10:00:00Z"}}});
    EXPECT_EQ(notices_to_show(notices, "", Json::array(), at("2026-07-03T09:00:00Z")).size(), 1u);
    EXPECT_EQ(notices_to_show(notices, "agora", Json::array(), at("2026-07-03T11:00:00Z")).size(), 0u);
    EXPECT_EQ(notices_to_show(notices, "2026-07-03T09:00:00Z", Json::array(), at("2026-07-03T11:00:00Z")).size(), 1u);
}

// Ids match only with the same JSON type. The text "7" hides only the text-typed notice, and the
// number 7 hides both numeric ones. Null hides every notice with no id or a null id. A non-list
// dismissed value hides nothing.
TEST(NoticesToShowTest, DismissedIdsCompareByValueAndType) {
    const Json notices =
        Json::array({Json{{"id", 7}}, Json{{"id", "7"}}, Json{{"text", "sem id"}}, Json{{"text", "outro sem id"}},
                     Json{{"id", 7}, {"text", "repetido"}}, Json{{"id", nullptr}}});
    const auto now = at(NOW);
    EXPECT_EQ(ids_of(notices_to_show(notices, NOW, Json::array({"7"}), now)),
              (std::vector<Json>{7, nullptr, nullptr, 7, nullptr}));
    EXPECT_EQ(ids_of(notices_to_show(notices, NOW, Json::array({7}), now)),
              (std::vector<Json>{"7", nullptr, nullptr, nullptr}));
    EXPECT_EQ(ids_of(notices_to_show(notices, NOW, Json::array({nullptr}), now)), (std::vector<Json>{7, "7", 7}));
    EXPECT_EQ(notices_to_show(notices, NOW, Json("7"), now).size(), notices.size());
    EXPECT_EQ(notices_to_show(Json(nullptr), NOW, Json::array(), now), Json::array());
}

struct CountdownCase {
    std::string name;
    microseconds left;
    std::string text;
};

class CountdownTest : public ::testing::TestWithParam<CountdownCase> {};

// Time left is rounded to whole seconds with ties going to the even second: 1.5 s and 2.5 s both
// give 2, while 3.5 s gives 4.
TEST_P(CountdownTest, RoundsHalfToEven) {
    const auto now = at(NOW);
    EXPECT_EQ(format_countdown(iso_time::format_utc(now + GetParam().left), now), GetParam().text);
}

// Hours are not capped at 24, and anything that rounds to zero or below, such as 0.5 s, reads as
// publishing now.
INSTANTIATE_TEST_SUITE_P(Times, CountdownTest,
                         ::testing::Values(CountdownCase{"hour_minute", hours(1) + minutes(1) + milliseconds(1400),
                                                         "publica em 01:01:01"},
                                           CountdownCase{"one_and_a_half", milliseconds(1500), "publica em 00:00:02"},
                                           CountdownCase{"two_and_a_half", milliseconds(2500), "publica em 00:00:02"},
                                           CountdownCase{"three_and_a_half", milliseconds(3500), "publica em 00:00:04"},
                                           CountdownCase{"just_under", milliseconds(59'999), "publica em 00:01:00"},
                                           CountdownCase{"hundred_hours", hours(100), "publica em 100:00:00"},
                                           CountdownCase{"half_second", milliseconds(500), "publicando…"},
                                           CountdownCase{"zero", microseconds(0), "publicando…"},
                                           CountdownCase{"past", -minutes(5) - milliseconds(500), "publicando…"}),
                         [](const auto& info) { return info.param.name; });

TEST(CountdownTest, TextTimesAndLanguage) {
    EXPECT_EQ(format_countdown("2026-07-03T07:00:10-03:00", NOW), "publica em 00:00:10");
    // No offset means UTC and fractional seconds count: 10.6 minus 0.1 leaves 10.5 s, which rounds
    // to the even 10.
    EXPECT_EQ(format_countdown("2026-07-03T10:00:10.6", "2026-07-03T10:00:00.1Z"), "publica em 00:00:10");
    EXPECT_EQ(format_countdown("", NOW), "");
    EXPECT_EQ(format_countdown("2026-07-03T25:00:00Z", NOW), "");
    EXPECT_EQ(format_countdown("2026-07-03T11:00:00Z", "agora"), "");
    // The language is reset by hand afterwards, because it is shared with later tests.
    i18n::set_language("en");
    EXPECT_EQ(format_countdown("2026-07-03T10:00:05Z", NOW), "publishing in 00:00:05");
    i18n::set_language("pt");
}

TEST(NoticeLevelTest, UnknownLevelsAreInfo) {
    EXPECT_EQ(level_of(Json{{"level", "warning"}}), "warning");
    EXPECT_EQ(level_of(Json{{"level", "critical"}}), "critical");
    EXPECT_EQ(level_of(Json{{"level", "urgent"}}), "info");
    EXPECT_EQ(level_of(Json{{"level", nullptr}}), "info");
    EXPECT_EQ(level_of(Json{{"level", 2}}), "info");
    EXPECT_EQ(level_of(Json("warning")), "info");
}

// Only JSON strings are read as times; a number, null or unreadable text gives nullopt.
TEST(NoticeParseTest, OnlyTextIsATime) {
    EXPECT_EQ(_parse(Json("2026-07-03T10:00:00Z")), at(NOW));
    EXPECT_FALSE(_parse(Json(1783072800)));
    EXPECT_FALSE(_parse(Json(nullptr)));
    EXPECT_FALSE(_parse(Json("amanhã")));
}

// notice_list gives an empty array unless notices is a list, has_countdown is false when the
// countdown is false or null, and notice_id gives null when the id is absent.
TEST(NoticePayloadTest, ListCountdownAndIds) {
    EXPECT_EQ(notice_list(Json{{"notices", nullptr}}), Json::array());
    EXPECT_EQ(notice_list(Json::object()), Json::array());
    EXPECT_EQ(notice_list(Json("x")), Json::array());
    EXPECT_EQ(notice_list(Json{{"notices", Json::array({Json{{"id", 1}}})}}).size(), 1u);

    const auto payload = [](Json countdown) {
        return Json{{"notices", Json::array({Json{{"id", 1}}, Json{{"id", 2}, {"countdown", countdown}}})}};
    };
    EXPECT_TRUE(has_countdown(payload(true)));
    EXPECT_FALSE(has_countdown(payload(false)));
    EXPECT_FALSE(has_countdown(payload(nullptr)));
    EXPECT_FALSE(has_countdown(Json{{"notices", "countdown"}}));

    EXPECT_EQ(notice_id(Json{{"id", "7"}}), Json("7"));
    EXPECT_EQ(notice_id(Json{{"text", "sem id"}}), Json(nullptr));
}

// Values already present, compared by type as well, are not added again, and a non-list starts a
// fresh list.
TEST(NoticePayloadTest, DismissedIdsStayASet) {
    Json ids = with_dismissed(Json::array(), 7);
    ids = with_dismissed(ids, "7");
    ids = with_dismissed(ids, 7);
    ids = with_dismissed(ids, nullptr);
    ids = with_dismissed(ids, nullptr);
    EXPECT_EQ(ids, Json::array({7, "7", nullptr}));
    EXPECT_EQ(with_dismissed(Json("junk"), 1), Json::array({1}));
}

}  // namespace
}  // namespace ostrel::notices
