/*
 * Tests the topic helpers, which read a JSON list of tags to find default and financial ids and
 * labels, order the tags for display, read an item's tags, decide whether an item is allowed or
 * financial, and resolve and toggle the user's selection. A shared taxonomy mixes valid entries
 * with malformed ones, so each helper is checked to skip what it cannot use. FETCHED stands for a
 * list received later. apply_taxonomy joins the pieces: it picks the taxonomy in force, falling
 * back to MIN_FALLBACK, then derives fin_ids and resolves the selection against the stored choice.
 */
#include "selection/topics.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "support/test_support.h"

namespace ostrel::topics {
namespace {

using Ids = std::vector<std::string>;

using testing::LangGuard;

// A taxonomy with a parent and children, a grandchild, a self-parent, an orphan
// and entries to be skipped.
const Json TAXONOMY = Json::array({
    Json{{"id", "mercados"}, {"label", "Mercados"}, {"default_on", true}, {"is_financial", true}},
    Json{{"id", "acoes"}, {"label", "Ações"}, {"parent", "mercados"}, {"is_financial", true}},
    Json{{"id", "politica"}, {"label", "Política"}, {"label_en", "Politics"}, {"default_on", true}},
    Json{{"id", "small_caps"}, {"label", "Small caps"}, {"parent", "acoes"}},
    Json{{"id", "cripto"}, {"label", "Cripto"}, {"parent", "mercados"}, {"default_on", false}},
    Json{{"id", "loop"}, {"label", "Loop"}, {"parent", "loop"}},
    Json{{"id", "orfao"}, {"label", "Órfão"}, {"parent", "sumiu"}},
    Json{{"label", "Sem id"}, {"default_on", true}, {"is_financial", true}},
    Json{{"id", ""}, {"default_on", true}},
    Json{{"id", 7}, {"default_on", true}},
    "texto",
    Json::object(),
});

// Reduces display-order pairs to id and depth so the expected order can be written as literals; it
// reads every entry's id as a string.
std::vector<std::pair<std::string, int>> ids_and_depths(const std::vector<std::pair<TopicTag, int>>& order) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& [entry, depth] : order) out.emplace_back(entry["id"].get<std::string>(), depth);
    return out;
}

// Only entries with a non-empty string id count. The id-less entry, the empty id and the numeric
// id are all default_on, yet none of them appears in either list, and cripto's explicit false
// keeps it out. A taxonomy that is not an array gives no ids.
TEST(TopicsTest, DefaultsAndFinancialIdsInTaxonomyOrder) {
    EXPECT_EQ(tag_defaults(TAXONOMY), (Ids{"mercados", "politica"}));
    EXPECT_EQ(tag_financial_ids(TAXONOMY), (Ids{"mercados", "acoes"}));
    EXPECT_EQ(tag_defaults(Json("x")), Ids{});
    EXPECT_EQ(tag_financial_ids(MIN_FALLBACK), Ids{"economia"});
}

// The exact dump pins both the key order and the label text. With no stored choice, the fallback's
// single default-on entry is selected.
TEST(TopicsTest, MinFallbackIsTheSingleEconomyEntry) {
    ASSERT_EQ(MIN_FALLBACK.size(), 1u);
    EXPECT_EQ(MIN_FALLBACK[0].dump(),
              R"({"id":"economia","label":"Impacto Econômico","default_on":true,"is_financial":true})");
    EXPECT_EQ(resolve_selected(MIN_FALLBACK, Json()), Ids{"economia"});
}

// Roots come in taxonomy order, each followed by its children at depth 1: mercados, acoes, cripto,
// then politica. The self-parented loop and the grandchild small_caps are left out. orfao, whose
// parent sumiu does not exist, is shown as a root.
TEST(TopicsTest, DisplayOrderListsRootsWithTheirChildren) {
    using P = std::pair<std::string, int>;
    EXPECT_EQ(ids_and_depths(tag_display_order(TAXONOMY)),
              (std::vector<P>{{"mercados", 0}, {"acoes", 1}, {"cripto", 1}, {"politica", 0}, {"orfao", 0}}));
    EXPECT_TRUE(tag_display_order(Json(nullptr)).empty());
}

// Without a language guard the label is the non-empty label, else the id, else empty; a non-object
// gives empty. Under English a label_en is used only if it is not blank, and it is kept with its
// padding. Under Spanish, label_en is ignored again.
TEST(TopicsTest, LabelFollowsTheLanguage) {
    const Json& politica = TAXONOMY[2];
    const Json& acoes = TAXONOMY[1];
    EXPECT_EQ(tag_label(politica), "Política");
    EXPECT_EQ(tag_label(Json{{"id", "x"}}), "x");
    EXPECT_EQ(tag_label(Json{{"label", ""}, {"id", "x"}}), "x");
    EXPECT_EQ(tag_label(Json::object()), "");
    EXPECT_EQ(tag_label(Json("politica")), "");
    LangGuard en("en");
    EXPECT_EQ(tag_label(politica), "Politics");
    EXPECT_EQ(tag_label(acoes), "Ações");
    EXPECT_EQ(tag_label(Json{{"label", "Rótulo"}, {"label_en", "  "}}), "Rótulo");
    EXPECT_EQ(tag_label(Json{{"label_en", " Padded "}}), " Padded ");
    LangGuard es("es");
    EXPECT_EQ(tag_label(politica), "Política");
}

// One tag-reading case; name becomes the instance suffix, and a discarded tags value means the
// item gets no tags key at all.
struct TagCase {
    std::string name;
    Json tags;
    Ids ids;
};

class ItemTagIdsTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(ItemTagIdsTest, ReadsTheTags) {
    Json item = Json::object();
    // A discarded value marks the absent case, so a missing key is tested apart from an explicit
    // null.
    if (!GetParam().tags.is_discarded()) item["tags"] = GetParam().tags;
    EXPECT_EQ(item_tag_ids(item), GetParam().ids);
}

// An array keeps its non-empty strings in order, duplicates included. A string is split on commas,
// with the pieces trimmed and empty pieces dropped. Numbers, objects, null and an absent key give
// no ids.
INSTANTIATE_TEST_SUITE_P(
    Tags, ItemTagIdsTest,
    ::testing::Values(
        TagCase{"list", Json::array({"economia", "cripto", "economia"}), Ids{"economia", "cripto", "economia"}},
        TagCase{"list_with_junk", Json::array({"", 3, nullptr, "cripto", Json::array({"x"})}), Ids{"cripto"}},
        TagCase{"text", "economia, cripto", Ids{"economia", "cripto"}},
        TagCase{"text_with_empty_pieces", " ,economia,, ,", Ids{"economia"}}, TagCase{"empty_text", "", Ids{}},
        TagCase{"number", 5, Ids{}}, TagCase{"object", Json{{"id", "economia"}}, Ids{}},
        TagCase{"null", nullptr, Ids{}}, TagCase{"absent", Json(Json::value_t::discarded), Ids{}}),
    [](const auto& info) { return info.param.name; });

// An item without readable tags counts as financial, so it passes only while some financial id is
// selected. A numeric tags value reads as no tags and is treated the same way.
TEST(TopicsTest, UntaggedItemsAreFinancialAndFollowTheFinancialSelection) {
    const Ids fin{"economia"};
    const Json untagged = Json{{"manchete", "x"}};
    EXPECT_TRUE(item_is_financial(untagged, fin));
    EXPECT_TRUE(item_allowed(untagged, Ids{"economia"}, fin));
    EXPECT_FALSE(item_allowed(untagged, Ids{"politica"}, fin));
    EXPECT_FALSE(item_allowed(untagged, Ids{}, fin));
    EXPECT_TRUE(item_is_financial(Json{{"tags", 12}}, fin));
}

// A tagged item needs one of its tags in the selection, and it is financial when any of its tags
// is in fin_ids. cripto alone is neither admitted by mercados nor financial.
TEST(TopicsTest, TaggedItemsNeedASelectedTag) {
    const Ids fin{"mercados", "acoes"};
    const Json politics_and_stocks{{"tags", Json::array({"politica", "acoes"})}};
    EXPECT_TRUE(item_allowed(politics_and_stocks, Ids{"politica"}, fin));
    EXPECT_TRUE(item_is_financial(politics_and_stocks, fin));
    EXPECT_FALSE(item_allowed(Json{{"tags", "cripto"}}, Ids{"mercados"}, fin));
    EXPECT_FALSE(item_is_financial(Json{{"tags", "cripto"}}, fin));
    // A sub-topic item carries its parent's tag too, so a selected parent admits it.
    EXPECT_TRUE(item_allowed(Json{{"tags", "mercados,cripto"}}, Ids{"mercados"}, fin));
    EXPECT_FALSE(item_allowed(Json{{"tags", "mercados,cripto"}}, Ids{}, fin));
}

// True when the selection and the financial ids share at least one id; an empty selection never
// does.
TEST(TopicsTest, FinancialSelection) {
    EXPECT_TRUE(has_financial_selected(Ids{"politica", "acoes"}, Ids{"mercados", "acoes"}));
    EXPECT_FALSE(has_financial_selected(Ids{"politica"}, Ids{"mercados", "acoes"}));
    EXPECT_FALSE(has_financial_selected(Ids{}, Ids{"mercados"}));
}

// A null or string stored value falls back to the taxonomy defaults. Any array, even an empty one,
// is the user's choice: it is filtered to ids that exist and kept in stored order, so sumiu, 7 and
// "" drop out. A taxonomy that is not an array matches nothing.
TEST(TopicsTest, ResolveSelectedRespectsAStoredChoice) {
    EXPECT_EQ(resolve_selected(TAXONOMY, Json()), (Ids{"mercados", "politica"}));
    EXPECT_EQ(resolve_selected(TAXONOMY, Json("mercados")), (Ids{"mercados", "politica"}));
    EXPECT_EQ(resolve_selected(TAXONOMY, Json::array()), Ids{});
    EXPECT_EQ(resolve_selected(TAXONOMY, Json::array({"cripto", "sumiu", 7, "mercados", ""})),
              (Ids{"cripto", "mercados"}));
    EXPECT_EQ(resolve_selected(Json("x"), Json::array({"cripto"})), Ids{});
}

// A taxonomy the relay sends later: "politica" is gone, "cripto" now on by default.
const Json FETCHED = Json::array({
    Json{{"id", "mercados"}, {"label", "Mercados"}, {"is_financial", true}},
    Json{{"id", "cripto"}, {"label", "Cripto"}, {"default_on", true}},
});

// Input taxonomy and stored choice, with the fin_ids and selection expected from apply_taxonomy.
struct ApplyCase {
    std::string name;
    Json tax;
    Json stored;
    Ids fin_ids;
    Ids selected;
};

class ApplyTaxonomyTest : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyTaxonomyTest, PutsTheTaxonomyInForce) {
    const auto& c = GetParam();
    const TopicState state = apply_taxonomy(c.tax, c.stored);
    // A non-empty array is kept as the taxonomy; anything else is replaced by MIN_FALLBACK.
    EXPECT_EQ(state.taxonomy, c.tax.is_array() && !c.tax.empty() ? c.tax : MIN_FALLBACK);
    EXPECT_EQ(state.fin_ids, c.fin_ids);
    EXPECT_EQ(state.selected, c.selected);
}

// A stored choice wins even against the fallback: the stored politica does not exist there, so the
// selection comes out empty, not economia. New defaults apply only while nothing is stored, and
// new ids are never added to a stored choice.
INSTANTIATE_TEST_SUITE_P(
    Taxonomies, ApplyTaxonomyTest,
    ::testing::Values(ApplyCase{"first_start_fallback", Json(), Json(), Ids{"economia"}, Ids{"economia"}},
                      ApplyCase{"empty_list_falls_back", Json::array(), Json(), Ids{"economia"}, Ids{"economia"}},
                      ApplyCase{"fallback_keeps_a_stored_choice", Json("x"), Json::array({"politica"}), Ids{"economia"},
                                Ids{}},
                      ApplyCase{"new_defaults_before_any_choice", FETCHED, Json(), Ids{"mercados"}, Ids{"cripto"}},
                      ApplyCase{"vanished_ids_ignored_new_ids_not_added", FETCHED,
                                Json::array({"politica", "mercados"}), Ids{"mercados"}, Ids{"mercados"}},
                      ApplyCase{"empty_choice_stays_empty", FETCHED, Json::array(), Ids{"mercados"}, Ids{}}),
    [](const auto& info) { return info.param.name; });

// Only an object whose tags field is a non-empty array yields a taxonomy. An empty list, a string,
// a missing key, a bare array and a missing reply all yield nothing.
TEST(TopicsTest, FetchedTaxonomyNeedsANonEmptyTagsList) {
    EXPECT_EQ(fetched_taxonomy(Json{{"tags", FETCHED}}), FETCHED);
    for (const Json& reply :
         {Json{{"tags", Json::array()}}, Json{{"tags", "economia"}}, Json::object(), Json::array({FETCHED})}) {
        EXPECT_FALSE(fetched_taxonomy(reply)) << reply.dump();
    }
    EXPECT_FALSE(fetched_taxonomy(std::nullopt));
}

// Ticking appends the id at the end unless it is already present. Unticking removes it, and
// unticking an absent id changes nothing.
TEST(TopicsTest, ToggleAppendsOnceAndRemoves) {
    struct Case {
        Ids before;
        const char* id;
        bool ticked;
        Ids after;
    };
    for (const Case& c : {Case{{"b"}, "a", true, {"b", "a"}}, Case{{"a", "b"}, "a", true, {"a", "b"}},
                          Case{{"a", "b"}, "a", false, {"b"}}, Case{{"b"}, "a", false, {"b"}},
                          Case{{}, "a", true, {"a"}}, Case{{"a"}, "a", false, {}}}) {
        EXPECT_EQ(toggle_selected(c.before, c.id, c.ticked), c.after) << c.id << " " << c.ticked;
    }
}

}  // namespace
}  // namespace ostrel::topics
