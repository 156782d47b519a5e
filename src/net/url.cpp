/*
 * Builds query strings and reads addresses through libcurl's URL parser. The transport rules then
 * work on the parsed origin, recognising loopback by the name localhost, by [::1] or by a dotted
 * quad starting with 127.
 */
#include "net/url.h"

#include <curl/curl.h>

#include <memory>

#include "util/text.h"

namespace ostrel::http {

std::string url_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    // Each byte takes at most three characters: a space becomes "%20", and the UTF-8 bytes of "é"
    // become "%C3%A9".
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        }
    }
    return out;
}

std::string with_query(const std::string& url, const Query& query) {
    std::string out = url;
    char separator = '?';
    for (const auto& [name, value] : query) {
        out += separator;
        out += url_encode(name);
        out += '=';
        out += url_encode(value);
        separator = '&';
    }
    return out;
}

std::optional<Origin> origin_of(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto part = [&parsed](CURLUPart which) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(parsed.get(), which, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) return std::nullopt;
        std::string out = ascii_lower(text);
        // Text that libcurl hands out must be released with curl_free.
        curl_free(text);
        return out;
    };
    auto scheme = part(CURLUPART_SCHEME);
    auto host = part(CURLUPART_HOST);
    auto port = part(CURLUPART_PORT);
    // Other schemes, such as ftp, are rejected even when libcurl parses them.
    if (!scheme || !host || !port || (*scheme != "http" && *scheme != "https")) return std::nullopt;
    return Origin{*scheme, *host, *port};
}

bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    // A dotted quad of decimal parts 0-255 whose first part is 127.
    int parts = 0;
    int first = -1;
    std::size_t i = 0;
    // The loop also visits the empty part after a trailing dot, so "127.0.0.1." is rejected;
    // "127.1" ends with two parts and fails the count.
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

bool trusted_transport(const std::string& url) {
    const auto origin = origin_of(url);
    if (!origin) return false;
    return origin->scheme == "https" || is_loopback_host(origin->host);
}

bool is_web_link(std::string_view link) {
    const std::string head = ascii_lower(link.substr(0, 8));
    return head.starts_with("http://") || head.starts_with("https://");
}

}  // namespace ostrel::http
