// The texts the feed and the search results share: local time, sentiment label, links.
#include "feedview/feed_format.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"

namespace ostrel {
namespace {

// Returns −3 h for any instant, so every expected local time is UTC minus three hours, e.g. 12:05Z
// shows as 09:05.
const iso_time::OffsetFn THREE_HOURS_BEHIND = [](iso_time::Instant) { return iso_time::Offset(-3 * 3600); };

struct TimeCase {
    // A Json rather than a string, so null stamps can be passed.
    Json ts;
    std::string shown;
};

class FmtTsLocalTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(FmtTsLocalTest, ShowsLocalMinutesOrTheFirstSixteenCharacters) {
    EXPECT_EQ(_fmt_ts_local(GetParam().ts, THREE_HOURS_BEHIND), GetParam().shown);
}

// Stamps without an offset are read as UTC, and a bare date is midnight UTC, hence 21:00 the day
// before. Unparseable input shows its first sixteen characters with each T turned into a blank:
// "2025-03-14TxxT" gives "2025-03-14 xx ". Characters are counted, not bytes, so the accented text
// keeps sixteen. Null gives an empty string.
INSTANTIATE_TEST_SUITE_P(Stamps, FmtTsLocalTest,
                         ::testing::Values(TimeCase{"2025-03-14T12:05:00Z", "2025-03-14 09:05"},
                                           TimeCase{"2025-03-14T12:05:00", "2025-03-14 09:05"},  // no offset: UTC
                                           TimeCase{"2025-03-14T12:05:00.123456+00:00", "2025-03-14 09:05"},
                                           TimeCase{"2025-03-14T09:05:00-03:00", "2025-03-14 09:05"},
                                           TimeCase{"2025-03-14", "2025-03-13 21:00"},        // midnight UTC
                                           TimeCase{"20250314T120500Z", "2025-03-14 09:05"},  // basic form
                                           TimeCase{"2025-03-14T25:99", "2025-03-14 25:99"},  // does not parse
                                           TimeCase{"ontem às 14h, horário de Brasília", "ontem às 14h, ho"},
                                           TimeCase{"2025-03-14TxxT", "2025-03-14 xx "}, TimeCase{"", ""},
                                           TimeCase{nullptr, ""}));

TEST(FmtTsLocalTest, UsesTheMachineZoneWithoutAnOffsetSource) {
    // Only the length is checked, since the machine's zone varies.
    EXPECT_EQ(_fmt_ts_local("2025-03-14T12:05:00Z").size(), 16u);
}

class SentLabelTest : public ::testing::Test {
  protected:
    // Restores the language so later tests see the one the file starts with.
    void TearDown() override { i18n::set_language("pt"); }
};

TEST_F(SentLabelTest, TranslatesKnownSentimentsAndKeepsOthersInCapitals) {
    i18n::set_language("pt");
    EXPECT_EQ(_sent_label("negativo"), "NEGATIVO");
    EXPECT_EQ(_sent_label("Positivo"), "POSITIVO");
    EXPECT_EQ(_sent_label(""), "NEUTRO");
    EXPECT_EQ(_sent_label("misto"), "MISTO");
    // Unknown words are upper-cased as given, accented letters included.
    EXPECT_EQ(_sent_label("ÉLEVÉ"), "ÉLEVÉ");
    i18n::set_language("en");
    EXPECT_EQ(_sent_label("neutro"), "NEUTRAL");
    EXPECT_EQ(_sent_label("NEGATIVO"), "NEGATIVE");
}

struct LinkCase {
    std::string link;
    std::string shown;
};

class LinkDisplayTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkDisplayTest, CutsAfterSixtyCharacters) {
    EXPECT_EQ(feedview::link_display_text(GetParam().link), GetParam().shown);
}

// 20 characters of scheme and host plus 40: exactly 60, the longest link shown whole.
const std::string L60 = "https://example.com/" + std::string(40, 'a');

// At 61 characters the link becomes its first 57 plus an ellipsis. In the ç cases, 8 + 40 + 12 =
// 60 characters are kept whole, while 61 keeps 9 of the ç before the ellipsis, though ç takes two
// bytes.
INSTANTIATE_TEST_SUITE_P(Links, LinkDisplayTest,
                         ::testing::Values(LinkCase{L60, L60}, LinkCase{L60 + "b", L60.substr(0, 57) + "…"},
                                           // characters, not bytes
                                           LinkCase{"https://" + std::string(40, 'x') + "çççççççççççç",
                                                    "https://" + std::string(40, 'x') + "çççççççççççç"},
                                           LinkCase{"https://" + std::string(40, 'x') + "ççççççççççççç",
                                                    "https://" + std::string(40, 'x') + "ççççççççç…"},
                                           LinkCase{"", ""}));

TEST(MetaTextTest, JoinsLabelImpactAndTime) {
    EXPECT_EQ(feedview::meta_text("NEGATIVO", 72, "2025-03-14 09:05"), "NEGATIVO  [72]  2025-03-14 09:05");
    // With an empty time, the two blanks after the bracket remain.
    EXPECT_EQ(feedview::meta_text("NEUTRO", 0, ""), "NEUTRO  [0]  ");
}

TEST(RawSentimentTest, LowerCasedWithNeutralForNothing) {
    EXPECT_EQ(feedview::raw_sentiment(Json{{"sentimento", "MISTO"}}), "misto");
    // A null value and a missing field both give neutral.
    EXPECT_EQ(feedview::raw_sentiment(Json{{"sentimento", nullptr}}), "neutro");
    EXPECT_EQ(feedview::raw_sentiment(Json::object()), "neutro");
}

}  // namespace
}  // namespace ostrel
