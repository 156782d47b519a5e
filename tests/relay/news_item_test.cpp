// A news item's fields, read once when it is made, follow the readers' rules on odd
// records: each case states the fields by hand, and both the item and the readers give them.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "relay/records.h"

namespace ostrel::feed {
namespace {

struct ItemCase {
    const char* name;
    const char* record;  // JSON text
    std::string hash;
    std::string hash_trimmed;
    std::string sentiment;
    int impact;
    std::vector<std::string> tags;
};

class NewsItemFields : public ::testing::TestWithParam<ItemCase> {};

TEST_P(NewsItemFields, AreTheReadersFields) {
    const ItemCase& c = GetParam();
    const Json record = Json::parse(c.record);
    const NewsItem item(record);
    EXPECT_EQ(item.raw, record);
    EXPECT_EQ(item.is_record(), record.is_object());
    for (const auto& [hash, hash_trimmed, sentiment, impact, tags] :
         {std::tuple{item.hash, item.hash_trimmed, item.sentiment, item.impact, item.tags},
          std::tuple{news_hash(record), news_hash_trimmed(record), sentiment_of(record), impact_of(record),
                     tags_of(record)}}) {
        EXPECT_EQ(hash, c.hash);
        EXPECT_EQ(hash_trimmed, c.hash_trimmed);
        EXPECT_EQ(sentiment, c.sentiment);
        EXPECT_EQ(impact, c.impact);
        EXPECT_EQ(tags, c.tags);
    }
}

using Tags = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Table, NewsItemFields,
    ::testing::Values(
        ItemCase{"whole", R"({"hash":"h1","sentimento":"positivo","impacto":42,"tags":["a","b"]})", "h1", "h1",
                 "positivo", 42, Tags{"a", "b"}},
        ItemCase{"empty_object", "{}", "", "", "neutro", 0, Tags{}},
        ItemCase{"not_an_object", R"(["hash","h"])", "", "", "neutro", 0, Tags{}},
        ItemCase{"null", "null", "", "", "neutro", 0, Tags{}},
        ItemCase{"blanks_around_hash", R"({"hash":"  h2 \t"})", "  h2 \t", "h2", "neutro", 0, Tags{}},
        ItemCase{"hash_not_text", R"({"hash":17,"sentimento":null})", "", "", "neutro", 0, Tags{}},
        ItemCase{"mixed_case_sentiment", R"({"sentimento":"NeGaTiVo"})", "", "", "negativo", 0, Tags{}},
        ItemCase{"other_sentiment_word", R"({"sentimento":"bom"})", "", "", "neutro", 0, Tags{}},
        ItemCase{"sentiment_not_text", R"({"sentimento":3})", "", "", "neutro", 0, Tags{}},
        ItemCase{"fraction_truncates", R"({"impacto":7.9})", "", "", "neutro", 7, Tags{}},
        ItemCase{"negative_fraction_toward_zero", R"({"impacto":-7.9})", "", "", "neutro", -7, Tags{}},
        ItemCase{"whole_number_text", R"({"impacto":" 55 "})", "", "", "neutro", 55, Tags{}},
        ItemCase{"fraction_text_is_not_whole", R"({"impacto":"4.5"})", "", "", "neutro", 0, Tags{}},
        ItemCase{"huge_is_clamped", R"({"impacto":5000000})", "", "", "neutro", 1000000, Tags{}},
        ItemCase{"out_of_range_float", R"({"impacto":1e30})", "", "", "neutro", 0, Tags{}},
        ItemCase{"true_is_one", R"({"impacto":true})", "", "", "neutro", 1, Tags{}},
        ItemCase{"impact_object", R"({"impacto":{"v":3}})", "", "", "neutro", 0, Tags{}},
        ItemCase{"csv_tags", R"({"tags":" a, b,,c ,"})", "", "", "neutro", 0, Tags{"a", "b", "c"}},
        ItemCase{"list_keeps_text_only", R"({"tags":["x",3,"",null]})", "", "", "neutro", 0, Tags{"x", ""}},
        ItemCase{"tags_of_other_type", R"({"tags":5})", "", "", "neutro", 0, Tags{}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ostrel::feed
