/*
 * Turns the text of a news item's ativos field into web links. parse_tickers cuts the text into
 * tickers, and asset_search_url chooses one address per ticker. A ticker shaped like a B3 code
 * (four letters, then one or two digits) gets a quote page. Any other ticker is normalised and
 * passed through the index, dollar, oil and rate recognisers in that order, and the first match
 * gives a chart page. Anything left over becomes a percent-encoded web search. The patterns
 * compile once, on first use.
 */
#include "feedview/tickers.h"

#include <cstdlib>

#include "util/regex.h"
#include "util/unicode.h"

namespace ostrel::tickers {

namespace {

// The recognisers' patterns are searched in normalised names. `[\s\x{85}]` is white
// space as everywhere else in the client (PCRE2's \s leaves out NEL).
struct Patterns {
    Regex b3_ticker;
    Regex index;
    Regex fx;
    Regex wti;
    Regex brent;
    Regex selic;
    Regex di;
};

Regex must_compile(const char* pattern) {
    std::string error;
    auto regex = Regex::compile(pattern, Regex::NONE, &error);
    if (!regex) {
        // A fixed pattern that does not compile is a build fault, not a run-time case.
        std::abort();
    }
    return *regex;
}

// A function-local static, so compilation happens on the first call and C++ makes its
// initialisation thread-safe.
const Patterns& patterns() {
    static const Patterns compiled{
        must_compile(R"(\A[A-Za-z]{4}[0-9]{1,2}\z)"),
        must_compile(R"(\bibov(espa)?\b)"),
        must_compile(R"(\busdbrl\b|usd[\s\x{85}]*/?[\s\x{85}]*brl|\bdolar\b|\bdollar\b|\bdol\b|\busd\b)"),
        must_compile(R"(\bwti\b|texas intermediate|\busoil\b)"),
        must_compile(R"(\bbrent\b|petroleo|\boil\b|\bcrude\b|\bukoil\b|\boleo\b)"),
        must_compile(R"(\bselic\b)"),
        must_compile(R"(\bdi1?\b|di[\s\x{85}]*futuro|juros[\s\x{85}]*futuros|\bcdi\b)"),
    };
    return compiled;
}

bool is_separator(char c) { return c == ',' || c == ';' || c == '(' || c == ')'; }

// Letters, digits and "_.-~" are left as they are; "/" is also kept literal.
bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-' || c == '~' || c == '/';
}

std::string percent_encode(std::string_view text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    // Three output bytes per input byte is the worst case.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c)) {
            out += ch;
        } else {
            // Example: a space (0x20) becomes "%20", with HEX[2] followed by HEX[0].
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        }
    }
    return out;
}

// Changes ASCII letters only; any other byte is copied unchanged.
std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The recognisers on a name already normalised.
std::string index_of(const std::string& n) {
    return !n.empty() && patterns().index.found_in(n) ? "BMFBOVESPA:IBOV" : "";
}

std::string fx_of(const std::string& n) { return !n.empty() && patterns().fx.found_in(n) ? "FX_IDC:USDBRL" : ""; }

std::string commodity_of(const std::string& n) {
    if (n.empty()) return "";
    // WTI is checked before Brent, so "wti crude" maps to TVC:USOIL even though "crude" also
    // matches the Brent pattern.
    if (patterns().wti.found_in(n)) return "TVC:USOIL";
    if (patterns().brent.found_in(n)) return "TVC:UKOIL";
    return "";
}

std::string rate_of(const std::string& n) {
    if (n.empty()) return "";
    // Selic is checked first, so "selic e cdi" maps to ECONOMICS:BRINTR.
    if (patterns().selic.found_in(n)) return "ECONOMICS:BRINTR";
    if (patterns().di.found_in(n)) return "BMFBOVESPA:DI11!";
    return "";
}

}  // namespace

std::vector<std::string> parse_tickers(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    // Runs to i == size so that the final piece is flushed. Example: "PETR4, (VALE3);" gives
    // "PETR4" and "VALE3"; the empty pieces between adjacent separators are dropped.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !is_separator(text[i])) continue;
        std::string_view piece = unicode::trim(text.substr(start, i - start));
        if (!piece.empty()) out.emplace_back(piece);
        start = i + 1;
    }
    return out;
}

std::vector<std::string> item_tickers(const Json& item) {
    if (!item.is_object()) return {};
    auto it = item.find("ativos");
    if (it == item.end() || !it->is_string()) return {};
    return parse_tickers(std::string_view(it->get_ref<const std::string&>()));
}

std::string _norm(std::string_view name) { return unicode::strip_marks(unicode::to_lower(unicode::trim(name))); }

std::string _tv_page(std::string_view symbol) {
    std::string path;
    // Other symbols swap ':' for '-', so "BMFBOVESPA:IBOV" becomes ".../symbols/BMFBOVESPA-IBOV/".
    if (symbol == "FX_IDC:USDBRL") {
        path = "USDBRL";
    } else {
        path = symbol;
        for (char& c : path) {
            if (c == ':') c = '-';
        }
    }
    return std::string(TRADINGVIEW_BASE) + "/symbols/" + path + "/";
}

std::string index_symbol(std::string_view name) { return index_of(_norm(name)); }
std::string fx_symbol(std::string_view name) { return fx_of(_norm(name)); }
std::string commodity_symbol(std::string_view name) { return commodity_of(_norm(name)); }
std::string rate_symbol(std::string_view name) { return rate_of(_norm(name)); }

std::string asset_search_url(std::string_view ticker) {
    const std::string_view t = unicode::trim(ticker);
    // The pattern is anchored and matched on the trimmed text, not the normalised name, so "
    // petr4" becomes "PETR4:BVMF" while "PETR4F" falls through.
    if (patterns().b3_ticker.found_in(t)) {
        return std::string(GOOGLE_BASE) + "/finance/quote/" + ascii_upper(t) + ":BVMF";
    }
    const std::string n = _norm(t);
    // The first recogniser that returns a non-empty symbol wins.
    for (auto recognise : {&index_of, &fx_of, &commodity_of, &rate_of}) {
        std::string symbol = recognise(n);
        if (!symbol.empty()) return _tv_page(symbol);
    }
    // The search uses the trimmed text as given, not the normalised form.
    return std::string(GOOGLE_BASE) + "/search?q=" + percent_encode(t);
}

}  // namespace ostrel::tickers
