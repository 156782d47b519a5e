/*
 * Checks the ticker helpers against tables of cases. It covers splitting a free-text asset field
 * into tickers, and reading that field from a JSON news item. It also covers normalising names for
 * matching and recognising index, FX, commodity and rate names as chart symbols. Finally it checks
 * building the address a ticker opens. Parameterised suites run each table row through one
 * function and compare the exact result.
 */
#include "feedview/tickers.h"

#include <gtest/gtest.h>

#include <utility>

namespace ostrel::tickers {
namespace {

using List = std::vector<std::string>;

// One input text and the ordered list parse_tickers must return for it.
struct SplitCase {
    std::string text;
    List tickers;
};

class ParseTickersTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ParseTickersTest, Splits) { EXPECT_EQ(parse_tickers(GetParam().text), GetParam().tickers); }

// Commas, semicolons and parentheses all split. Runs of separators leave no empty entries, and
// inner spaces stay ("Petróleo Brent"). Unicode spaces such as no-break and em space are trimmed
// like ASCII ones. Case is kept ("vale3"), and a slash does not split.
INSTANTIATE_TEST_SUITE_P(Texts, ParseTickersTest,
                         ::testing::Values(SplitCase{"FIIs (XPML11, HGLG11)", {"FIIs", "XPML11", "HGLG11"}},
                                           SplitCase{"PETR4; VALE3,,ITUB4", {"PETR4", "VALE3", "ITUB4"}},
                                           SplitCase{"Petróleo Brent, Dólar", {"Petróleo Brent", "Dólar"}},
                                           SplitCase{"  vale3 ", {"vale3"}},
                                           SplitCase{"\u00a0PETR4\u2003;\tVALE3\n", {"PETR4", "VALE3"}},
                                           SplitCase{"", {}}, SplitCase{" ; ,", {}}, SplitCase{"()", {}},
                                           SplitCase{"((;,))", {}}, SplitCase{"USD/BRL", {"USD/BRL"}}));

// Only a string under "ativos" is read. A null or numeric value, a missing key, or an item that is
// not an object all give an empty list.
TEST(ParseTickersTest, ItemTickersReadOnlyText) {
    EXPECT_EQ(item_tickers(Json{{"ativos", "PETR4, VALE3"}}), (List{"PETR4", "VALE3"}));
    EXPECT_EQ(item_tickers(Json{{"ativos", nullptr}}), List{});
    EXPECT_EQ(item_tickers(Json{{"ativos", 4}}), List{});
    EXPECT_EQ(item_tickers(Json::object()), List{});
    EXPECT_EQ(item_tickers(Json("PETR4")), List{});
}

TEST(NormTest, LowersAndDropsMarks) {
    // _norm trims, lowercases and strips accents, including a decomposed accent ("o" plus
    // combining acute). Inner spaces, slashes and hyphens stay. The invalid byte 0xFF comes back
    // as U+FFFD rather than being dropped.
    const std::pair<std::string, std::string> cases[] = {
        {" Dólar ", "dolar"},
        {"Petróleo", "petroleo"},
        {"ÓLEO", "oleo"},
        {"Açúcar / Café-Ñ", "acucar / cafe-n"},
        {"o\u0301leo", "oleo"},
        {"", ""},
        {"\xff"
         "ab",
         "\uFFFD"
         "ab"},
    };
    for (const auto& [name, normal] : cases) EXPECT_EQ(_norm(name), normal) << name;
}

// Expected result of each of the four recognisers for one name; an empty string means that
// recogniser must not match.
struct SymbolCase {
    std::string name;
    std::string index;
    std::string fx;
    std::string commodity;
    std::string rate;
};

class RecogniserTest : public ::testing::TestWithParam<SymbolCase> {};

// Every name goes through all four recognisers, so each row also proves the others stay silent.
// "Dólar e petróleo" is the one row where two match.
TEST_P(RecogniserTest, Recognises) {
    const auto& c = GetParam();
    EXPECT_EQ(index_symbol(c.name), c.index) << c.name;
    EXPECT_EQ(fx_symbol(c.name), c.fx) << c.name;
    EXPECT_EQ(commodity_symbol(c.name), c.commodity) << c.name;
    EXPECT_EQ(rate_symbol(c.name), c.rate) << c.name;
}

const std::string IBOV = "BMFBOVESPA:IBOV";
const std::string USD = "FX_IDC:USDBRL";
const std::string WTI = "TVC:USOIL";
const std::string BRENT = "TVC:UKOIL";
const std::string SELIC = "ECONOMICS:BRINTR";
const std::string DI = "BMFBOVESPA:DI11!";

// The rows pin where matches stop. "ibovespas", "dolares" and "Soil" give nothing, while
// "xusdbrlx" and "Petroleoduto" still match. "CDI" alone gives the DI symbol, but "Selic e CDI"
// gives the Selic one. "DI1" matches while "DI1F25" does not.
INSTANTIATE_TEST_SUITE_P(
    Names, RecogniserTest,
    ::testing::Values(SymbolCase{"Ibovespa", IBOV, "", "", ""}, SymbolCase{"IBOV", IBOV, "", "", ""},
                      SymbolCase{"Ibovespa futuro", IBOV, "", "", ""}, SymbolCase{"ibovespas", "", "", "", ""},
                      SymbolCase{"Dólar e petróleo", "", USD, BRENT, ""}, SymbolCase{"Juros e dólar", "", USD, "", ""},
                      SymbolCase{"USD / BRL", "", USD, "", ""}, SymbolCase{"usd/brl", "", USD, "", ""},
                      SymbolCase{"xusdbrlx", "", USD, "", ""}, SymbolCase{"dollar", "", USD, "", ""},
                      SymbolCase{"DOL", "", USD, "", ""}, SymbolCase{"dolares", "", "", "", ""},
                      SymbolCase{"WTI crude oil", "", "", WTI, ""}, SymbolCase{"Texas Intermediate", "", "", WTI, ""},
                      SymbolCase{"Petróleo", "", "", BRENT, ""}, SymbolCase{"Petroleoduto", "", "", BRENT, ""},
                      SymbolCase{"Soil", "", "", "", ""}, SymbolCase{"Óleo de soja", "", "", BRENT, ""},
                      SymbolCase{"Selic e CDI", "", "", "", SELIC}, SymbolCase{"CDI", "", "", "", DI},
                      SymbolCase{"DI1", "", "", "", DI}, SymbolCase{"DI1F25", "", "", "", ""},
                      SymbolCase{"DI futuro", "", "", "", DI}, SymbolCase{"juros futuros", "", "", "", DI},
                      SymbolCase{"juros\u00a0futuros", "", "", "", DI}, SymbolCase{"dividendos", "", "", "", ""},
                      SymbolCase{"", "", "", "", ""}, SymbolCase{"   ", "", "", "", ""}));

struct UrlCase {
    std::string ticker;
    std::string url;
};

class AssetUrlTest : public ::testing::TestWithParam<UrlCase> {};

// asset_search_url trims and uppercases its input before choosing one of three kinds of address.
TEST_P(AssetUrlTest, GivesTheAddress) { EXPECT_EQ(asset_search_url(GetParam().ticker), GetParam().url); }

const std::string G = "https://www.google.com";
const std::string TV = "https://br.tradingview.com";

// Four letters then one or two digits take the quote page with the ":BVMF" suffix (PETR4, HGLG11,
// DOLF25). PETR4F, PETR123, DI1F25 and a fullwidth digit fall through to search. Recognised names
// take the chart page, and FX wins over commodity for "Dólar e petróleo". Search text is
// percent-encoded by UTF-8 byte: space becomes %20, "+&=" are escaped, "~_-" and "/" stay, and
// 0xFF becomes %FF.
INSTANTIATE_TEST_SUITE_P(
    Tickers, AssetUrlTest,
    ::testing::Values(
        UrlCase{"PETR4", G + "/finance/quote/PETR4:BVMF"}, UrlCase{"  vale3 ", G + "/finance/quote/VALE3:BVMF"},
        UrlCase{"HGLG11", G + "/finance/quote/HGLG11:BVMF"}, UrlCase{"DOLF25", G + "/finance/quote/DOLF25:BVMF"},
        UrlCase{"PETR4F", G + "/search?q=PETR4F"}, UrlCase{"PETR123", G + "/search?q=PETR123"},
        UrlCase{"DI1F25", G + "/search?q=DI1F25"}, UrlCase{"Ibovespa", TV + "/symbols/BMFBOVESPA-IBOV/"},
        UrlCase{"USD/BRL", TV + "/symbols/USDBRL/"}, UrlCase{"Dólar", TV + "/symbols/USDBRL/"},
        UrlCase{"dollar", TV + "/symbols/USDBRL/"}, UrlCase{"USD", TV + "/symbols/USDBRL/"},
        UrlCase{"Dólar e petróleo", TV + "/symbols/USDBRL/"}, UrlCase{"WTI", TV + "/symbols/TVC-USOIL/"},
        UrlCase{"Petróleo Brent", TV + "/symbols/TVC-UKOIL/"}, UrlCase{"Selic", TV + "/symbols/ECONOMICS-BRINTR/"},
        UrlCase{"DI futuro", TV + "/symbols/BMFBOVESPA-DI11!/"}, UrlCase{"Ouro", G + "/search?q=Ouro"},
        UrlCase{"BRL/EUR", G + "/search?q=BRL/EUR"}, UrlCase{"Vale S.A.", G + "/search?q=Vale%20S.A."},
        UrlCase{"Índice Bovespa", G + "/search?q=%C3%8Dndice%20Bovespa"},
        UrlCase{"a+b&c=d~_-", G + "/search?q=a%2Bb%26c%3Dd~_-"}, UrlCase{"PETR４", G + "/search?q=PETR%EF%BC%94"},
        UrlCase{"", G + "/search?q="}, UrlCase{"\xff", G + "/search?q=%FF"}));

// Every colon becomes a hyphen, except that an "FX_IDC:" prefix is dropped entirely.
TEST(TvPageTest, ColonsBecomeHyphens) {
    EXPECT_EQ(_tv_page("BMFBOVESPA:DI11!"), TV + "/symbols/BMFBOVESPA-DI11!/");
    EXPECT_EQ(_tv_page("FX_IDC:USDBRL"), TV + "/symbols/USDBRL/");
    EXPECT_EQ(_tv_page("A:B:C"), TV + "/symbols/A-B-C/");
}

}  // namespace
}  // namespace ostrel::tickers
