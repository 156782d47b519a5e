/*
 * Decides whether an HTTP redirect may be followed and builds the request for the next hop. Both
 * addresses are reduced to a lowercase scheme, host and port by libcurl's URL parser. redirected
 * compares the two origins and throws NetworkError for a refused hop; otherwise it rewrites the
 * method, body, query and headers as the status code and any change of origin require.
 */
#include "relay/redirect_rule.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

namespace ostrel::http {

namespace {

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// CURLU_DEFAULT_PORT fills in the scheme's default port, so an address with an explicit :443 and
// one without it compare as the same https origin. Any scheme but http or https, or any part
// libcurl cannot return, gives nullopt.
std::optional<Origin> origin_of(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto part = [&parsed](CURLUPart which) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(parsed.get(), which, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) return std::nullopt;
        std::string out = lower(text);
        curl_free(text);
        return out;
    };
    auto scheme = part(CURLUPART_SCHEME);
    auto host = part(CURLUPART_HOST);
    auto port = part(CURLUPART_PORT);
    if (!scheme || !host || !port || (*scheme != "http" && *scheme != "https")) return std::nullopt;
    return Origin{*scheme, *host, *port};
}

// Three kinds of hop are allowed: to the same origin, from https to https on any host or port, or
// between two loopback hosts whatever the scheme. An https hop to a non-loopback http address is
// therefore refused.
bool hop_allowed(const Origin& from, const Origin& to) {
    if (from == to) return true;
    if (from.scheme == "https" && to.scheme == "https") return true;
    return is_loopback_host(from.host) && is_loopback_host(to.host);
}

[[noreturn]] void refuse(const std::string& target) {
    throw NetworkError("refused", "endereço recusado pela regra de transporte: " + target.substr(0, 200));
}

}  // namespace

bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    // A dotted quad of decimal parts 0-255 whose first part is 127.
    int parts = 0;
    int first = -1;
    std::size_t i = 0;
    while (i <= host.size()) {
        std::size_t end = host.find('.', i);
        if (end == std::string_view::npos) end = host.size();
        const std::string_view part = host.substr(i, end - i);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        const int value = std::stoi(std::string(part));
        if (value > 255) return false;
        if (parts++ == 0) first = value;
        i = end + 1;
    }
    return parts == 4 && first == 127;
}

Request redirected(const Request& sent, long status, const std::string& target) {
    const auto from = origin_of(with_query(sent.url, sent.query));
    const auto to = origin_of(target);
    if (!from || !to || !hop_allowed(*from, *to)) refuse(target);
    Request next = sent;
    next.url = target;
    // The target is already a full URL, so the original query pairs must not be appended to it
    // again.
    next.query.clear();
    const bool keeps_method = status == 307 || status == 308;
    if (!keeps_method && next.method != "GET") {
        next.method = "GET";
        next.json_body.reset();
    }
    // Across origins every header, Authorization included, is dropped. A method that is still not
    // GET (a 307 or 308 of a POST) is refused.
    if (*from != *to) {
        if (next.method != "GET") refuse(target);
        next.headers.clear();
    }
    return next;
}

}  // namespace ostrel::http
