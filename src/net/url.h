#pragma once
// Addresses: building a request's URL, and the rules every relay call, download and
// redirect is held to. Parsing is libcurl's, so a rule reads an address the way the
// transfer will.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::http {

using Query = std::vector<std::pair<std::string, std::string>>;

// Percent-encodes every byte outside the unreserved set (RFC 3986).
std::string url_encode(std::string_view text);

// `url` followed by "?" and the encoded pairs joined by "&" (nothing when empty).
std::string with_query(const std::string& url, const Query& query);

// Scheme, host and port of an http(s) address, lower case, the port filled in from the
// scheme when the address names none.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};
// nullopt for anything but a well-formed http or https address.
std::optional<Origin> origin_of(const std::string& url);

// 127.0.0.0/8 as a dotted quad, [::1] and localhost.
bool is_loopback_host(std::string_view host);

// https anywhere, or plain http to a loopback address: the only transports that may
// carry an executable, a credential or a key.
bool trusted_transport(const std::string& url);

// Whether `link` starts with http:// or https:// (any case): a link the client offers
// to open; anything else is shown as text.
bool is_web_link(std::string_view link);

}  // namespace ostrel::http
