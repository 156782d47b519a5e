// Asset texts from arbitrary bytes: tickers are never empty or padded, and every
// address starts with one of the two bases.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "feedview/tickers.h"
#include "util/unicode.h"

namespace tk = ostrel::tickers;

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    for (const auto& ticker : tk::parse_tickers(text)) {
        if (ticker.empty() || ostrel::unicode::trim(ticker) != ticker) std::abort();
        if (ticker.find_first_of(",;()") != std::string::npos) std::abort();
    }
    const std::string url = tk::asset_search_url(text);
    if (!starts_with(url, std::string(tk::GOOGLE_BASE) + "/") &&
        !starts_with(url, std::string(tk::TRADINGVIEW_BASE) + "/")) {
        std::abort();
    }
    for (char c : url) {
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F) std::abort();
    }
    (void)tk::_norm(text);
    return 0;
}
