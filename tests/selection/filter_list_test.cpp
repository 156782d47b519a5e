/*
 * Tests the edits on a stored filter list: add_rule, save_rule, set_active, delete_rule and
 * insert_rule. Each returns an EditEffect that says whether to store the list, store it and
 * rebuild, or do nothing. Each case starts from the two-entry list that two_rules builds and
 * compares whole records made by rule. Several cases also check that sanitize gives the edited
 * list back unchanged, which means every edit leaves it in stored form. Positions past the end,
 * and a JSON object passed where the list should be, must leave everything untouched.
 */
#include "selection/filter_list.h"

#include <gtest/gtest.h>

#include "selection/filters.h"

namespace ostrel::filters {
namespace {

// Builds one record with exactly the three keys that sanitize keeps, so whole entries can be
// compared with ==.
Json rule(const char* name, const char* sentence, bool active) {
    return Json{{"name", name}, {"sentence", sentence}, {"active", active}};
}

// Two saved filters: "Ouro" on, "Juros" off.
Json two_rules() { return Json::array({rule("Ouro", "ouro", true), rule("Juros", "juros", false)}); }

// The name and sentence typed into add_rule, then the name and sentence the appended entry is
// expected to hold.
struct AddCase {
    const char* name;
    const char* sentence;
    const char* stored_name;
    const char* stored_sentence;
};

TEST(FilterListTest, AddAppendsAnActiveFilterNamedAfterItsSentence) {
    for (const AddCase& c : {
             // A blank or empty name is replaced by the sentence's first 24 characters, counted as
             // characters, not bytes: "petroleo OU gas natural " keeps its trailing blank, and
             // "dólar OU câmbio OU ações" is 24 characters with multibyte letters. A typed name
             // and the sentence are trimmed; a one-letter sentence names itself.
             AddCase{"", "petroleo OU gas natural barato", "petroleo OU gas natural ",
                     "petroleo OU gas natural barato"},
             AddCase{"  Energia ", "  petroleo  ", "Energia", "petroleo"},
             AddCase{" ", "dólar OU câmbio OU ações da bolsa", "dólar OU câmbio OU ações",
                     "dólar OU câmbio OU ações da bolsa"},
             AddCase{"", "x", "x", "x"},
         }) {
        Json list = two_rules();
        // A new entry is always active, so the expected effect includes a rebuild.
        EXPECT_EQ(add_rule(list, c.name, c.sentence), EditEffect::store_and_rebuild);
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[2], rule(c.stored_name, c.stored_sentence, true)) << c.sentence;
        EXPECT_EQ(sanitize(list), list);
    }
}

TEST(FilterListTest, AddWithABlankSentenceDoesNothing) {
    // Blankness is judged beyond ASCII: an ideographic space (U+3000) with a tab counts as blank
    // too.
    for (const char* sentence : {"", "   ", "\u3000\t"}) {
        Json list = two_rules();
        EXPECT_EQ(add_rule(list, "Nome", sentence), EditEffect::nothing);
        EXPECT_EQ(list, two_rules());
    }
}

// Unlike add, save accepts an empty sentence and stores it untrimmed. A blank name keeps the old
// name, while a given name is trimmed.
TEST(FilterListTest, SaveKeepsAnEmptyNameAndStoresTheSentenceAsTyped) {
    struct Case {
        size_t i;
        const char* name;
        const char* sentence;
        Json stored;
        EditEffect effect;
    };
    for (const Case& c : {
             // The expected effect depends on the edited entry: store_and_rebuild for the active
             // "Ouro", store alone for the inactive "Juros".
             Case{0, "  ", "", rule("Ouro", "", true), EditEffect::store_and_rebuild},
             Case{0, " Metais ", " ouro  prata ", rule("Metais", " ouro  prata ", true), EditEffect::store_and_rebuild},
             Case{1, "", "selic", rule("Juros", "selic", false), EditEffect::store},
         }) {
        Json list = two_rules();
        EXPECT_EQ(save_rule(list, c.i, c.name, c.sentence), c.effect);
        EXPECT_EQ(list[c.i], c.stored);
        // 1 - c.i is the other of the two positions, which must be untouched.
        EXPECT_EQ(list[1 - c.i], two_rules()[1 - c.i]);
    }
}

TEST(FilterListTest, ToggleAndDeleteByPosition) {
    Json list = two_rules();
    EXPECT_EQ(set_active(list, 0, false), EditEffect::store_and_rebuild);
    // Turning off "Ouro" leaves no active entry in the list.
    EXPECT_FALSE(is_active(list));
    EXPECT_EQ(set_active(list, 1, true), EditEffect::store_and_rebuild);
    EXPECT_EQ(list[1]["active"], true);

    list.push_back(rule("Cobre", "cobre", false));
    EXPECT_EQ(delete_rule(list, 0), EditEffect::store_and_rebuild);
    EXPECT_EQ(list, Json::array({rule("Juros", "juros", true), rule("Cobre", "cobre", false)}));
}

TEST(FilterListTest, InsertPutsADeletedFilterBackWhereItWas) {
    struct Case {
        size_t deleted;
        size_t insert_at;  // where the undo puts it back
    };
    // First, middle and last; and a position past the end (the list shrank since).
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{1, 9}}) {
        Json list = two_rules();
        list.push_back(rule("Cobre", "cobre", false));
        const Json before = list;
        const Json removed = list[c.deleted];
        ASSERT_EQ(delete_rule(list, c.deleted), EditEffect::store_and_rebuild);
        EXPECT_EQ(insert_rule(list, c.insert_at, removed), EditEffect::store_and_rebuild);
        // Positions 0 to 2 restore the original order; a position past the end appends, so only
        // the last entry is checked.
        if (c.insert_at <= 2) {
            EXPECT_EQ(list, before) << c.deleted;
        } else {
            EXPECT_EQ(list.back(), removed);
        }
        EXPECT_EQ(sanitize(list), list);
    }
    Json list = Json::array();
    EXPECT_EQ(insert_rule(list, 0, rule("Ouro", "ouro", true)), EditEffect::store_and_rebuild);
    EXPECT_EQ(list, Json::array({rule("Ouro", "ouro", true)}));
    // An entry that is not an object is refused, and the list keeps its one entry.
    EXPECT_EQ(insert_rule(list, 0, Json("ouro")), EditEffect::nothing);
    Json not_a_list = Json::object();
    EXPECT_EQ(insert_rule(not_a_list, 0, rule("Ouro", "ouro", true)), EditEffect::nothing);
    EXPECT_EQ(list.size(), 1u);
}

TEST(FilterListTest, PositionsOutsideTheListChangeNothing) {
    Json list = two_rules();
    // Position 2 is one past the last of the two entries; position 7 is further out.
    EXPECT_EQ(set_active(list, 2, true), EditEffect::nothing);
    EXPECT_EQ(save_rule(list, 7, "x", "y"), EditEffect::nothing);
    EXPECT_EQ(delete_rule(list, 2), EditEffect::nothing);
    EXPECT_EQ(list, two_rules());
    // A JSON object in place of the array is refused by both add and delete.
    Json not_a_list = Json::object();
    EXPECT_EQ(add_rule(not_a_list, "", "ouro"), EditEffect::nothing);
    EXPECT_EQ(delete_rule(not_a_list, 0), EditEffect::nothing);
}

}  // namespace
}  // namespace ostrel::filters
