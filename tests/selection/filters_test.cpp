/*
 * Tests the filter sentence language. parse splits a sentence into alternatives (FilterGroup),
 * each holding terms that must appear (pos) and terms that must not (neg). check returns the
 * message key of the first flaw. TermMatcher tests one term against a text. matches_sentence and
 * matches apply sentences to a news item through the text that _haystack builds. is_active and
 * sanitize read the stored filter list. The describe helpers flatten parse results into one
 * string, so table cases compare a single line. LangGuard switches the active language for a
 * scope.
 */
#include "selection/filters.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "i18n/i18n.h"
#include "support/test_support.h"

namespace ostrel::filters {
namespace {

using namespace std::string_literals;

using testing::LangGuard;

// Joins the pieces with "*" and wraps a wildcard matcher in w(...). The expected "w(cripto)" for
// "cripto*" and "w()" for "*" show that empty pieces at the edges are not kept.
std::string describe(const TermMatcher& m) {
    std::string out;
    for (size_t i = 0; i < m.pieces().size(); ++i) out += (i ? "*" : "") + m.pieces()[i];
    return m.is_wildcard() ? "w(" + out + ")" : out;
}

// "pos,pos/neg,neg | pos/neg": one alternative per "|".
std::string describe(const std::vector<FilterGroup>& groups) {
    std::string out;
    for (size_t g = 0; g < groups.size(); ++g) {
        // Each group ends with "/" even when neg is empty, so "ouro prata" gives "ouro,prata/". A
        // sentence with no groups gives "".
        if (g) out += " | ";
        for (size_t i = 0; i < groups[g].pos.size(); ++i) out += (i ? "," : "") + describe(groups[g].pos[i]);
        out += "/";
        for (size_t i = 0; i < groups[g].neg.size(); ++i) out += (i ? "," : "") + describe(groups[g].neg[i]);
    }
    return out;
}

// A sentence and the describe() text its parse must produce.
struct ParseCase {
    std::string sentence;
    std::string groups;
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, GivesTheGroups) {
    EXPECT_EQ(describe(parse(GetParam().sentence)), GetParam().groups) << GetParam().sentence;
}

// Adjacency and E/AND/&&/e in any case join terms into one group, while OU/OR/||/ou split groups.
// A "-" or "!" in front negates a word or phrase, so "-or" excludes the word "or". Quotes keep
// inner blanks but trim the ends. A sign followed by a blank is dropped, so "- \"x\"" gives a
// positive x. An unclosed quote stays as a literal character on its word. Terms are lowercased,
// accented letters included. No-break and em spaces separate terms, and stray operators vanish.
INSTANTIATE_TEST_SUITE_P(
    Sentences, ParseTest,
    ::testing::Values(
        ParseCase{"ouro prata", "ouro,prata/"}, ParseCase{"ouro E prata", "ouro,prata/"},
        ParseCase{"ouro OU prata", "ouro/ | prata/"}, ParseCase{"ouro || prata && cobre", "ouro/ | prata,cobre/"},
        ParseCase{"a ou b Or c || d oR f", "a/ | b/ | c/ | d/ | f/"}, ParseCase{"a e b and c && d AND f", "a,b,c,d,f/"},
        ParseCase{"ouro -mina", "ouro/mina"}, ParseCase{"!mina", "/mina"}, ParseCase{"-or", "/or"},
        ParseCase{"\"banco central\" juros", "banco central,juros/"},
        ParseCase{"juros -\"banco central\"", "juros/banco central"},
        ParseCase{"juros !\"  banco   central \"", "juros/banco   central"}, ParseCase{"mina-\"ouro\"", "mina/ouro"},
        ParseCase{"- \"x\"", "x/"}, ParseCase{"\"a\"\"b\"", "a,b/"}, ParseCase{"\"\"x\"", "\",x/"},
        ParseCase{"\"banco central", "\"banco,central/"}, ParseCase{"\"a\" \"b", "a,\"b/"},
        ParseCase{"\"cripto* moeda\"", "w(cripto* moeda)/"}, ParseCase{"cripto*", "w(cripto)/"},
        ParseCase{"PETRO*BRAS", "w(petro*bras)/"}, ParseCase{"*", "w()/"}, ParseCase{"ÁGUA Dólar", "água,dólar/"},
        ParseCase{"\"\"", "\"\"/"}, ParseCase{"OR a OR OR b OR", "a/ | b/"},
        ParseCase{"\tOuro\u00a0\u2003prata\n", "ouro,prata/"},
        // Sentences without terms.
        ParseCase{"", ""}, ParseCase{"   ", ""}, ParseCase{"OU", ""}, ParseCase{"-", ""}, ParseCase{"\"   \"", ""},
        ParseCase{"OR || ou", ""}, ParseCase{"E AND && e", ""}, ParseCase{"- ! -", ""}, ParseCase{"-\"  \" !", ""}));

TEST(ParseTest, TypedPhraseMarkerStandsForNothing) {
    // U+0000 followed by digits is the form of the internal phrase marker; typed by a
    // user it must neither repeat a phrase nor become a term.
    EXPECT_EQ(describe(parse("\0"s
                             "0 ouro")),
              "ouro/");
    // The marker after a real phrase must not bring that phrase back as a second term.
    EXPECT_EQ(describe(parse("\"x\" \0"s
                             "0")),
              "x/");
    // Markers after a negated phrase do not repeat it either; only the one negated x remains.
    EXPECT_EQ(describe(parse("-\"x\" \0"s
                             "0 \0"s
                             "1")),
              "/x");
    // A lone U+0000 not followed by digits is kept as an ordinary one-character term.
    EXPECT_EQ(describe(parse("\0"s)), "\0/"s);
}

// A sentence and the key that check must return for it.
struct CheckCase {
    std::string sentence;
    std::optional<std::string> reason;  // the message key, nullopt for a sound sentence
};

class CheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, NamesTheFirstFlawOrNone) {
    // check returns only the first flaw, so each case expects a single key.
    EXPECT_EQ(check(GetParam().sentence), GetParam().reason) << GetParam().sentence;
    // Every reason is a message of the catalogue.
    if (GetParam().reason) {
        // Compares the translated text with the key; a reason that t returns unchanged fails here.
        EXPECT_NE(i18n::t(*GetParam().reason), *GetParam().reason);
    }
}

// The four message keys check may return, one per kind of flaw.
const std::string QUOTE = "filters.error.quote";
const std::string OPERATOR = "filters.error.operator";
const std::string SIGN = "filters.error.sign";
const std::string NO_TERMS = "filters.error.no_terms";

// check is stricter than parse. "\"\"" parses as a literal term but is an open-quote flaw, and "E
// AND && e" parses to nothing but is reported as an operator flaw rather than no_terms, so the
// operator check comes first. Blank sentences are sound. A non-blank sentence whose only phrase is
// blanks, or a lone typed marker, gives no_terms. A sign followed by a blank is a sign flaw, even
// before a phrase.
INSTANTIATE_TEST_SUITE_P(Sentences, CheckTest,
                         ::testing::Values(
                             // Sound: every form of the grammar, the shortest and blank ones included.
                             CheckCase{"", std::nullopt}, CheckCase{" \t ", std::nullopt}, CheckCase{"x", std::nullopt},
                             CheckCase{"ouro OU prata && cobre", std::nullopt},
                             CheckCase{"a e b and c || d", std::nullopt}, CheckCase{"!mina", std::nullopt},
                             CheckCase{"-or", std::nullopt}, CheckCase{"juros -\"banco central\"", std::nullopt},
                             CheckCase{"mina-\"ouro\"", std::nullopt}, CheckCase{"\"a\"\"b\" OU \"c d\"", std::nullopt},
                             CheckCase{"cripto* OU *coin", std::nullopt}, CheckCase{"\"   \" ouro", std::nullopt},
                             CheckCase{"\0"s
                                       "0 ouro",
                                       std::nullopt},
                             // A double quote left open, wherever it is.
                             CheckCase{"\"abc OU", QUOTE}, CheckCase{"\"banco central", QUOTE},
                             CheckCase{"\"a\" \"b", QUOTE}, CheckCase{"ouro\"", QUOTE}, CheckCase{"\"\"", QUOTE},
                             CheckCase{"-\"x", QUOTE},
                             // An operator without a term on one side.
                             CheckCase{"abc OU", OPERATOR}, CheckCase{"OU abc", OPERATOR},
                             CheckCase{"a OR || b", OPERATOR}, CheckCase{"a E", OPERATOR}, CheckCase{"and a", OPERATOR},
                             CheckCase{"a && OU b", OPERATOR}, CheckCase{"\"x\" ||", OPERATOR},
                             CheckCase{"OU", OPERATOR}, CheckCase{"E AND && e", OPERATOR},
                             // A sign standing alone.
                             CheckCase{"ouro -", SIGN}, CheckCase{"- \"x\"", SIGN}, CheckCase{"! mina", SIGN},
                             // Not blank, and still no term.
                             CheckCase{"\"   \"", NO_TERMS}, CheckCase{"\"  \" \" \"", NO_TERMS},
                             CheckCase{"\0"s
                                       "3",
                                       NO_TERMS}));

TEST(TermMatcherTest, EmptyTermGivesNone) {
    // A term of blanks, ideographic space included, gives no matcher; surrounding blanks around a
    // letter are accepted.
    EXPECT_FALSE(TermMatcher::from_term(""));
    EXPECT_FALSE(TermMatcher::from_term(" \t\u3000"));
    EXPECT_TRUE(TermMatcher::from_term(" a "));
}

// A term, the text it is tested against, and whether it must be found.
struct TermCase {
    std::string term;
    std::string haystack;
    bool found;
};

class TermMatchTest : public ::testing::TestWithParam<TermCase> {};

TEST_P(TermMatchTest, TestsTheHaystack) {
    auto matcher = TermMatcher::from_term(GetParam().term);
    // ASSERT stops the case before an empty optional would be dereferenced.
    ASSERT_TRUE(matcher);
    EXPECT_EQ(matcher->matches(GetParam().haystack), GetParam().found)
        << GetParam().term << " in " << GetParam().haystack;
}

// Matching ignores case, accented letters included, but does not fold accents: "dolar" misses
// "dólar". A "*" spans any run within one line, never across \n, \r\n or U+2028, and the pieces
// must appear in order and must not overlap, so "ab*ab" fails on "ab". Dots and parentheses are
// literal. "*" matches even empty text.
INSTANTIATE_TEST_SUITE_P(
    Terms, TermMatchTest,
    ::testing::Values(TermCase{"petrobras", "PETROBRAS sobe", true}, TermCase{"ÍNDICE", "o índice caiu", true},
                      TermCase{"dolar", "o dólar caiu", false}, TermCase{"dólar", "O DÓLAR CAIU", true},
                      TermCase{"petro*bras", "Petro e Bras", true}, TermCase{"petro*bras", "Bras e Petro", false},
                      TermCase{"a*b", "a\nb", false}, TermCase{"a*b", "a\r\nb", false},
                      TermCase{"a*b", "a\u2028b", false}, TermCase{"a*b", "x\na b", true},
                      TermCase{"a*b", "a  b", true}, TermCase{"*cripto*", "criptomoedas", true},
                      TermCase{"DÓL*R", "o dólar", true}, TermCase{"ab*ab", "ab", false},
                      TermCase{"ab*ab", "abab", true}, TermCase{"a.b*(c)", "a.b (c)", true},
                      TermCase{"a.b*(c)", "axb (c)", false}, TermCase{"*", "", true},
                      TermCase{"\"x", "o \"x\"", true}));

// name becomes the gtest case name through the lambda at the end of the instantiation.
struct MatchCase {
    std::string name;
    Json item;
    std::string sentence;
    bool matches;
};

class MatchSentenceTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchSentenceTest, Decides) {
    EXPECT_EQ(matches_sentence(GetParam().item, GetParam().sentence), GetParam().matches);
}

// An item with every field the haystack reads. Its tags hold a number, which must be skipped, and
// its resumo holds a line break.
const Json GOLD = {{"manchete", "Ouro sobe com juros em queda"},
                   {"resumo", "Banco central sinaliza corte.\nMinas em alta"},
                   {"analise", "Petróleo estável"},
                   {"fonte", "InfoMoney"},
                   {"ativos", "PETR4, VALE3"},
                   {"tags", Json::array({"economia", 5, "commodities"})}};

// Fields are joined on one line, so a wildcard spans fields but a quoted phrase does not. The line
// break in resumo stops "corte*minas". Only string tags are read, and a tags string is used whole.
// Numeric or object tags and a null fonte contribute nothing. A sentence with only negated terms
// passes any item, even a non-object. A sentence without terms passes none.
INSTANTIATE_TEST_SUITE_P(
    Items, MatchSentenceTest,
    ::testing::Values(
        MatchCase{"both_terms", GOLD, "ouro juros", true}, MatchCase{"missing_term", GOLD, "ouro prata", false},
        MatchCase{"alternative", GOLD, "prata OU ouro", true}, MatchCase{"excluded", GOLD, "ouro -minas", false},
        MatchCase{"only_excluded", GOLD, "-greve", true},
        MatchCase{"only_excluded_empty_item", Json::object(), "-mina", true},
        MatchCase{"not_an_object", Json("ouro"), "-mina", true}, MatchCase{"phrase", GOLD, "\"banco central\"", true},
        MatchCase{"phrase_across_fields", Json{{"manchete", "banco"}, {"resumo", "central"}}, "\"banco central\"",
                  false},
        MatchCase{"wildcard_across_fields", Json{{"manchete", "banco"}, {"resumo", "central"}}, "banco*central", true},
        MatchCase{"wildcard_across_lines", GOLD, "corte*minas", false}, MatchCase{"source", GOLD, "infomoney", true},
        MatchCase{"tickers", GOLD, "vale3", true}, MatchCase{"tag_text", GOLD, "commodities", true},
        MatchCase{"tag_not_text", GOLD, "5", false},
        MatchCase{"tags_as_text", Json{{"tags", "economia, cripto"}}, "\"economia, cripto\"", true},
        MatchCase{"tags_number", Json{{"tags", 42}}, "42", false},
        MatchCase{"tags_object", Json{{"tags", Json{{"a", "cripto"}}}}, "cripto", false},
        MatchCase{"null_source", Json{{"fonte", nullptr}, {"manchete", "x"}}, "null", false},
        MatchCase{"accents_kept", GOLD, "petroleo", false}, MatchCase{"accents_case", GOLD, "PETRÓLEO", true},
        MatchCase{"operators_only", GOLD, "OU && -", false}, MatchCase{"empty", GOLD, "", false},
        MatchCase{"unclosed_quote", Json{{"manchete", "o \"banco\" central"}}, "\"banco central", true},
        MatchCase{"unclosed_quote_needs_quote", Json{{"manchete", "banco central"}}, "\"banco central", false}),
    [](const auto& info) { return info.param.name; });

// Six parts are joined by two blanks, and tag strings by one blank, with non-strings such as true
// skipped. An empty object gives five separators of two blanks, ten in all. With tags "a,b" the
// ten blanks come first.
TEST(HaystackTest, JoinsTheSixPartsWithTwoBlanks) {
    Json item{{"manchete", "M"}, {"resumo", "R"}, {"analise", "A"},
              {"fonte", "F"},    {"ativos", "X"}, {"tags", Json::array({"t1", true, "t2"})}};
    EXPECT_EQ(_haystack(item), "M  R  A  F  X  t1 t2");
    EXPECT_EQ(_haystack(Json::object()), std::string(10, ' '));
    EXPECT_EQ(_haystack(Json{{"tags", "a,b"}, {"fonte", nullptr}}), "          a,b");
}

TEST(HaystackTest, FollowsTheActiveLanguage) {
    Json item{{"manchete", "Ouro sobe"}, {"manchete_en", "Gold rises"}, {"resumo", "Resumo"}, {"resumo_en", "   "}};
    // Outside the guard the default language reads manchete, so the English headline is not
    // searched.
    EXPECT_FALSE(matches_sentence(item, "gold"));
    {
        LangGuard en("en");
        // manchete_en replaces manchete. The blank resumo_en falls back to resumo, and the four
        // empty parts after it leave eight trailing blanks.
        EXPECT_EQ(_haystack(item), "Gold rises  Resumo        ");
        EXPECT_TRUE(matches_sentence(item, "gold"));
        EXPECT_FALSE(matches_sentence(item, "ouro"));
    }
    // Once the guard ends, the Portuguese headline is read again.
    EXPECT_TRUE(matches_sentence(item, "ouro"));
}

// Takes active as Json, so cases can store null or a number where a bool is expected.
Json rule(const std::string& sentence, Json active) {
    return Json{{"name", "f"}, {"sentence", sentence}, {"active", std::move(active)}};
}

TEST(MatchesTest, NoActiveFilterLetsEveryItemPass) {
    EXPECT_TRUE(matches(GOLD, Json::array()));
    // Neither an inactive entry nor one with a null active counts as on; neither does a non-list,
    // a bare string or number, or a record without active.
    EXPECT_TRUE(matches(GOLD, Json::array({rule("zzz", false), rule("", nullptr)})));
    EXPECT_TRUE(matches(GOLD, Json("not a list")));
    EXPECT_TRUE(matches(GOLD, Json::array({"zzz", 3, Json{{"sentence", "zzz"}}})));
}

TEST(MatchesTest, ActiveFiltersAreAlternatives) {
    EXPECT_TRUE(matches(GOLD, Json::array({rule("zzz", true), rule("ouro", true)})));
    EXPECT_FALSE(matches(GOLD, Json::array({rule("zzz", true), rule("ouro", false)})));
    // matches treats an active value of 1 as on.
    EXPECT_TRUE(matches(GOLD, Json::array({rule("ouro", 1)})));
}

TEST(MatchesTest, ActiveFilterWithoutTermsMatchesNothing) {
    // Being the only active filter, an entry whose sentence is empty, only an operator, missing or
    // not a string lets no item through.
    EXPECT_FALSE(matches(GOLD, Json::array({rule("", true)})));
    EXPECT_FALSE(matches(GOLD, Json::array({rule("OU", true)})));
    EXPECT_FALSE(matches(GOLD, Json::array({Json{{"name", "x"}, {"active", true}}})));
    EXPECT_FALSE(matches(GOLD, Json::array({Json{{"name", "x"}, {"sentence", 7}, {"active", true}}})));
}

TEST(MatchesTest, ManySentencesGiveTheSameResultsAsFreshParses) {
    // Goes well past the parse cache's capacity, twice, checking every answer.
    for (int round = 0; round < 2; ++round) {
        // 300 distinct sentences per round, run twice. Odd i put the term in the headline, so the
        // plain sentence passes them and its negation passes the even ones.
        for (int i = 0; i < 300; ++i) {
            std::string term = "termo" + std::to_string(i);
            Json item{{"manchete", i % 2 ? term : "outro"}};
            bool expected = i % 2 == 1;
            ASSERT_EQ(matches(item, Json::array({rule(term, true)})), expected) << term;
            ASSERT_EQ(matches_sentence(item, "-" + term), !expected) << term;
        }
    }
}

TEST(IsActiveTest, NeedsARecordWithTrueActive) {
    // Only an object whose active is true counts; bare true values or nested arrays do not.
    EXPECT_FALSE(is_active(Json::array()));
    EXPECT_FALSE(is_active(Json(nullptr)));
    EXPECT_FALSE(is_active(Json::array({rule("a", false), Json{{"name", "b"}}})));
    EXPECT_FALSE(is_active(Json::array({true, Json::array({true})})));
    EXPECT_TRUE(is_active(Json::array({rule("a", false), rule("b", true)})));
}

// Drops non-objects and entries whose name or sentence is missing, null or not a string. A missing
// active becomes false, and the string "sim" becomes true. Extra keys are dropped.
TEST(SanitizeTest, KeepsWellFormedEntriesWithExactlyThreeKeys) {
    Json stored = Json::array({
        Json{{"active", true}, {"sentence", "ouro"}, {"name", "Ouro"}, {"extra", 1}},
        Json{{"name", "Sem ativo"}, {"sentence", "prata"}},
        Json{{"name", 5}, {"sentence", "x"}, {"active", true}},
        Json{{"name", "Sem frase"}, {"active", true}},
        Json{{"name", "Frase nula"}, {"sentence", nullptr}},
        "texto",
        Json{{"name", ""}, {"sentence", ""}, {"active", "sim"}},
    });
    Json expected = Json::array({
        Json{{"name", "Ouro"}, {"sentence", "ouro"}, {"active", true}},
        Json{{"name", "Sem ativo"}, {"sentence", "prata"}, {"active", false}},
        Json{{"name", ""}, {"sentence", ""}, {"active", true}},
    });
    Json result = sanitize(stored);
    EXPECT_EQ(result, expected);
    // The dump fixes the key order as name, sentence, active, whatever the input order.
    EXPECT_EQ(result[0].dump(), R"({"name":"Ouro","sentence":"ouro","active":true})");
}

TEST(SanitizeTest, AnythingButAListGivesAnEmptyList) {
    // Any stored value that is not an array, an object included, yields an empty list.
    for (const Json& stored : {Json(nullptr), Json("x"), Json(3), Json::object()}) {
        EXPECT_EQ(sanitize(stored), Json::array()) << stored.dump();
    }
}

// The help's example of alternatives, in each language, is read as alternatives: an item
// with either word alone passes it.
TEST(HelpTest, TheExampleOfAlternativesWorksInEveryLanguage) {
    // The help's example is the text after its last "· ", with trailing periods cut off.
    for (const char* lang : {"pt", "en", "es"}) {
        LangGuard guard(lang);
        const std::string help = i18n::t("filters.help");
        const std::string example = help.substr(help.rfind("· ") + std::string("· ").size());
        const std::string sentence = example.substr(0, example.find_last_not_of('.') + 1);
        SCOPED_TRACE(lang + ": "s + sentence);
        EXPECT_EQ(check(sentence), std::nullopt);
        // ASSERT, because the first and last words below are taken as the two alternatives.
        ASSERT_EQ(parse(sentence).size(), 2u);
        const std::string first = sentence.substr(0, sentence.find(' '));
        const std::string second = sentence.substr(sentence.rfind(' ') + 1);
        // Each alternative word alone in a headline must pass the example sentence.
        EXPECT_TRUE(matches_sentence(Json{{"manchete", "Alta do " + first}}, sentence));
        EXPECT_TRUE(matches_sentence(Json{{"manchete", "Alta das " + second}}, sentence));
    }
}

}  // namespace
}  // namespace ostrel::filters
