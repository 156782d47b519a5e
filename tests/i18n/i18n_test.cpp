/*
 * Checks the translation layer: the catalogue of keyed texts in pt, en and es, lookup with brace
 * placeholders, language selection, and picking a news item's field in the active language. It
 * also checks detection of the language from locale names and the environment. The active language
 * is process-wide state. Tests that switch it do so through LangScope, which puts "pt" back, so
 * each following case starts from Portuguese.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>

#include "i18n/i18n.h"

namespace ostrel::i18n {
namespace {

// Sets the active language for its lifetime and on destruction always sets "pt", not whatever was
// active before.
class LangScope {
  public:
    explicit LangScope(const char* code) { set_language(code); }
    ~LangScope() { set_language("pt"); }
};

// Collects placeholder names (letters and underscores inside braces) into a set, so order and
// repeats do not matter; "{n} of {n}" gives {"n"}.
std::set<std::string> placeholders(const std::string& text) {
    static const std::regex pattern(R"(\{([A-Za-z_]+)\})");
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        names.insert((*it)[1]);
    }
    return names;
}

// Portuguese is the reference: every key must exist in all three languages, and en and es must use
// exactly its placeholders. The key count is fixed at 164 with no duplicates, so adding a key
// means changing this number. ASSERT_NE stops before a missing text would be dereferenced.
TEST(Catalogue, EveryKeyInEveryLanguageWithTheSamePlaceholders) {
    const auto& keys = catalogue_keys();
    EXPECT_EQ(keys.size(), 164u);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
    static const std::regex key_form(R"(([a-z_]+(\.[a-z_]+)+|holiday\.country\.(US|BR)|wd_[a-z]{3}))");
    for (const auto& key : keys) {
        EXPECT_TRUE(std::regex_match(key, key_form)) << key;
        const std::string* pt = catalogue_text("pt", key);
        ASSERT_NE(pt, nullptr) << key;
        for (const char* lang : {"en", "es"}) {
            const std::string* text = catalogue_text(lang, key);
            ASSERT_NE(text, nullptr) << key << " " << lang;
            EXPECT_EQ(placeholders(*text), placeholders(*pt)) << key << " " << lang;
        }
    }
}

// Pins exact bytes, including emoji variation selectors, embedded newlines, leading spaces and
// quotes.
TEST(Catalogue, TextsKeepTheirExactBytes) {
    EXPECT_EQ(*catalogue_text("pt", "holiday.advance"), "\u26a0\ufe0f {when}: feriado {body}");
    EXPECT_EQ(*catalogue_text("en", "status.token_expired"), "\u26a0 token expired");
    EXPECT_EQ(*catalogue_text("pt", "dlg.token_prompt"),
              "Insira seu token ou o link mágico completo\n(enviado pelo administrador):");
    EXPECT_EQ(*catalogue_text("es", "dlg.device_msg"),
              "Este token ya está vinculado a otro dispositivo.\nSolicita un nuevo token al "
              "administrador o usa el comando:\n  seatadmin unclaim \"Tu Nombre\"");
    EXPECT_EQ(*catalogue_text("en", "search.found_for"), " for \"{q}\"");
}

TEST(Lookup, FillsOrRefusesToFill) {
    struct Case {
        const char* lang;
        const char* key;
        Vars vars;
        const char* expected;
    };
    // Given variables are filled in and unused extras are ignored. A missing variable leaves its
    // placeholder literally ("{n} notícias"). An unknown key returns the key itself, and an empty
    // value simply removes its placeholder.
    const Case cases[] = {
        {"en", "feed.count", {{"n", "3"}}, "3 news"},
        {"pt", "feed.count", {{"n", "3"}}, "3 notícias"},
        {"pt", "feed.count", {}, "{n} notícias"},
        {"pt", "no.such.key", {}, "no.such.key"},
        {"en", "no.such.key", {{"n", "1"}}, "no.such.key"},
        {"pt", "stat.user", {{"name", "Ana"}, {"extra", "x"}}, "👤 Ana"},
        {"pt", "stat.user_expires", {{"name", "Ana"}}, "👤 {name}  expira {date}{warn}"},
        {"es",
         "stat.user_expires",
         {{"name", "Ana"}, {"date", "01/02/2027"}, {"warn", ""}},
         "👤 Ana  expira 01/02/2027"},
        {"es", "status.reconnecting", {{"s", "60"}}, "reconectando en 60s…"},
        {"en", "status.proxy_auth", {{"s", "4"}}, "⚠ proxy requires authentication — reconnecting in 4s"},
        {"pt", "status.proxy_auth", {{"s", "2"}}, "⚠ o proxy exige autenticação — reconectando em 2s"},
    };
    for (const auto& c : cases) {
        LangScope scope(c.lang);
        EXPECT_EQ(t(c.key, c.vars), c.expected) << c.lang << " " << c.key;
    }
}

// Runs in "pt" after the scopes above. The JSON number 8 is written as "8", and null means no
// variables.
TEST(Lookup, JsonValuesUseTheirPlainTextForm) {
    EXPECT_EQ(t_json("status.reconnecting", Json{{"s", 8}}), "reconectando em 8s…");
    EXPECT_EQ(t_json("status.connected", nullptr), "● conectado");
}

TEST(Language, SetLanguageAcceptsOnlyTheThreeCodes) {
    // The return value is the language actually set. Unknown, uppercase and empty codes all fall
    // back to "pt".
    const std::pair<const char*, const char*> cases[] = {{"en", "en"}, {"es", "es"}, {"pt", "pt"},
                                                         {"fr", "pt"}, {"EN", "pt"}, {"", "pt"}};
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(set_language(code), expected) << code;
        EXPECT_EQ(get_lang(), expected);
    }
    set_language("pt");
    // Portuguese displays as "BR"; an unknown code is returned unchanged.
    EXPECT_EQ(lang_display("pt"), "BR");
    EXPECT_EQ(lang_display("es"), "ES");
    EXPECT_EQ(lang_display("xx"), "xx");
}

TEST(PickField, ChoosesTheVariantOfTheActiveLanguage) {
    const Json item = {{"manchete", "Petrobras sobe"},
                       {"manchete_en", "  "},
                       {"manchete_es", "\u00a0\u3000\u2003"},
                       {"resumo", "Resumo"},
                       {"resumo_en", " Summary "},
                       {"resumo_es", "Resumen"},
                       {"analise", nullptr},
                       {"corpo", 0}};
    struct Case {
        const char* lang;
        const char* field;
        const char* expected;
    };
    // "<field>_<lang>" is used only when it is a string with visible text. Blank variants, even of
    // no-break, ideographic or em spaces, fall back to the base field. The chosen text is not
    // trimmed (" Summary "). Null, numeric and missing fields give "", and so does an item that is
    // not an object.
    const Case cases[] = {
        {"en", "manchete", "Petrobras sobe"},
        {"es", "manchete", "Petrobras sobe"},
        {"en", "resumo", " Summary "},
        {"es", "resumo", "Resumen"},
        {"pt", "resumo", "Resumo"},
        {"en", "analise", ""},
        {"es", "corpo", ""},
        {"es", "link", ""},
    };
    for (const auto& c : cases) {
        LangScope scope(c.lang);
        EXPECT_EQ(pick_field(item, c.field), c.expected) << c.lang << " " << c.field;
    }
    LangScope scope("en");
    EXPECT_EQ(pick_field(Json::array({1, 2}), "manchete"), "");
    EXPECT_EQ(pick_field(Json("text"), "manchete"), "");
}

TEST(Detection, DecidesByTheFirstRecognisedCandidate) {
    struct Case {
        std::vector<std::string> candidates;
        const char* expected;
    };
    // The first recognised candidate decides, and "C" is skipped. Matching ignores case and
    // surrounding spaces and accepts "-" or "_" before the region, Windows-style names and native
    // words. "pt.UTF-8" alone is not recognised: it yields "pt" only as the default, which is why
    // "en_GB" after it wins. No recognised candidate gives "pt".
    const Case cases[] = {
        {{"pt_BR.UTF-8"}, "pt"},
        {{"pt-PT"}, "pt"},
        {{"Portuguese_Brazil"}, "pt"},
        {{"en_US"}, "en"},
        {{"English_United States"}, "en"},
        {{"es_MX"}, "es"},
        {{"Spanish_Spain"}, "es"},
        {{"fr_FR"}, "pt"},
        {{"pt.UTF-8"}, "pt"},
        {{"pt.UTF-8", "en_GB"}, "en"},
        {{"C", "es_MX.UTF-8"}, "es"},
        {{"  ES-ar "}, "es"},
        {{"castellano"}, "es"},
        {{"INGLÊS"}, "en"},
        {{"\u2003English_United States\u00a0"}, "en"},
        {{}, "pt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detect_language_from(c.candidates), c.expected) << (c.candidates.empty() ? "" : c.candidates.front());
    }
}

// Environment order is LC_ALL, then LC_MESSAGES, then LANG. An unrecognised "C" in LC_ALL lets
// LANG decide, while a recognised LC_ALL wins over LANG.
TEST(Detection, ReadsTheEnvironmentInOrder) {
    setenv("LC_ALL", "C", 1);
    unsetenv("LC_MESSAGES");
    setenv("LANG", "es_MX.UTF-8", 1);
    EXPECT_EQ(detect_os_language(), "es");
    setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_EQ(detect_os_language(), "en");
    setenv("LC_ALL", "C.UTF-8", 1);
}

}  // namespace
}  // namespace ostrel::i18n
