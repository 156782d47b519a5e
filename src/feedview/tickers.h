#pragma once
// Asset links: the tickers of an item's `ativos` text and the web page to open for
// each one (a quote page, a chart page or a web search). Pure; never fails.
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace ostrel::tickers {

// Scheme and host of the two sites the links point to, without a trailing slash.
inline constexpr std::string_view GOOGLE_BASE = "https://www.google.com";
inline constexpr std::string_view TRADINGVIEW_BASE = "https://br.tradingview.com";

// Cuts at runs of ",", ";", "(" and ")"; pieces trimmed, empty ones dropped.
std::vector<std::string> parse_tickers(std::string_view text);
// The tickers of a news record's `ativos`; none unless it is text.
std::vector<std::string> item_tickers(const Json& item);

// The address to open for one ticker; never empty.
std::string asset_search_url(std::string_view ticker);

// Chart symbol of the instrument a name denotes, or "" (see the recognisers).
std::string index_symbol(std::string_view name);      // "BMFBOVESPA:IBOV"
std::string fx_symbol(std::string_view name);         // "FX_IDC:USDBRL"
std::string commodity_symbol(std::string_view name);  // "TVC:USOIL" or "TVC:UKOIL"
std::string rate_symbol(std::string_view name);       // "ECONOMICS:BRINTR" or "BMFBOVESPA:DI11!"

// Module internals, exposed for tests.
// Trimmed, lower-cased, canonically decomposed, without non-spacing marks.
std::string _norm(std::string_view name);
// The TradingView page of a chart symbol.
std::string _tv_page(std::string_view symbol);

}  // namespace ostrel::tickers
