/*
 * Implements the relay's client requests on top of the shared blocking HTTP layer. Each operation
 * builds a request with make_request, which uses one limit for both connect and read. It adds
 * headers through relay_headers, performs the request and turns the reply into a plain result.
 * Reply bodies pass through object_body, whose ProtocolError for a non-object lands in the same
 * catch as network errors. Every public call catches all exceptions, logs them on one logger with
 * its own message and returns its empty result, so callers on worker threads never see a throw.
 */
#include "relay/relay_api.h"

#include <algorithm>
#include <exception>

#include "i18n/i18n.h"
#include "storage/applog.h"
#include "util/version.h"

namespace ostrel::feed {

namespace {

constexpr const char* LOGGER = "ostrel.client.feed";
constexpr long SHORT_LIMIT_S = 5;
constexpr long NORMAL_LIMIT_S = 10;
constexpr long SEARCH_LIMIT_S = 15;

using spdlog::level::debug;
using spdlog::level::warn;

void log_failure(spdlog::level::level_enum level, const char* message) {
    applog::log_exception(LOGGER, level, message, std::current_exception());
}

http::Request make_request(std::string method, const std::string& relay_host, const std::string& path, long limit_s) {
    http::Request request;
    request.method = std::move(method);
    request.url = relay_host + path;
    request.connect_limit_s = limit_s;
    request.read_limit_s = limit_s;
    return request;
}

Json object_body(const http::Response& response) {
    Json body = http::parse_body(response);
    // Throwing instead of returning null lets a non-object reply share the catch, the log line and
    // the empty result of a network failure.
    if (!body.is_object()) throw http::ProtocolError("resposta não é um objeto JSON");
    return body;
}

// Rows 7 to 9: no credentials, 5 s, the reply object when it is not empty.
std::optional<Json> fetch_public(const std::string& relay_host, const std::string& path, const char* failure_line) {
    try {
        auto response = http::perform(make_request("GET", relay_host, path, SHORT_LIMIT_S));
        // An error status gives nullopt without a log line; only exceptions are logged, and at
        // debug level.
        if (response.status >= 400) return std::nullopt;
        Json body = object_body(response);
        if (body.empty()) return std::nullopt;
        return body;
    } catch (...) {
        log_failure(debug, failure_line);
        return std::nullopt;
    }
}

}  // namespace

std::string feed_credential(const std::string& jwt, const std::string& token) {
    if (!jwt.empty()) return jwt;
    return token;
}

std::string share_url(const std::string& relay_host, const std::string& hash) {
    // Every trailing slash is stripped, so a host ending in "//" still yields a single "/" before
    // "s/". A host made only of slashes gives "/s/" followed by the hash.
    size_t end = relay_host.find_last_not_of('/');
    std::string base = end == std::string::npos ? std::string() : relay_host.substr(0, end + 1);
    return base + "/s/" + hash;
}

http::Headers relay_headers(const std::string& credential, const std::string& device_id, DeviceHeader device,
                            bool version) {
    // Authorization is always present, even with an empty credential, in which case it reads just
    // "Bearer ".
    http::Headers headers{{"Authorization", "Bearer " + credential}};
    // always sends X-Device-Id even when the id is empty, when_non_empty leaves it out for an
    // empty id, and none never sends it.
    if (device == DeviceHeader::always || (device == DeviceHeader::when_non_empty && !device_id.empty())) {
        headers.emplace_back("X-Device-Id", device_id);
    }
    if (version) headers.emplace_back("X-Ostrel-Version", std::string(version::VERSION));
    return headers;
}

std::string exchange_magic_for_jwt(const std::string& relay_host, const std::string& raw_token) {
    try {
        auto request = make_request("POST", relay_host, "/auth/magic", NORMAL_LIMIT_S);
        request.json_body = Json{{"token", raw_token}};
        auto response = http::perform(request);
        // A 4xx or 5xx, a reply without a string "jwt", and an exception all give "". resolve_jwt
        // takes that as having no JWT.
        if (response.status >= 400) return "";
        Json body = object_body(response);
        auto jwt = body.find("jwt");
        if (jwt == body.end() || !jwt->is_string()) return "";
        return jwt->get<std::string>();
    } catch (...) {
        log_failure(debug, "troca magic→jwt falhou (token legado ou rede offline)");
        return "";
    }
}

std::string claim_device(const std::string& relay_host, const Credentials& creds) {
    try {
        auto request = make_request("POST", relay_host, "/api/claim", NORMAL_LIMIT_S);
        request.headers =
            relay_headers(feed_credential(creds.jwt, creds.token), creds.device_id, DeviceHeader::always, true);
        request.json_body = Json{{"device_id", creds.device_id}};
        auto response = http::perform(request);
        // Statuses other than 200, 409 and 401, including unfollowed redirects and 5xx, map to
        // "error", as do exceptions.
        if (response.status == 200) return "ok";
        if (response.status == 409) return "conflict";
        if (response.status == 401) return "expired";
        return "error";
    } catch (...) {
        log_failure(warn, "claim_device falhou (rede)");
        return "error";
    }
}

std::optional<Json> fetch_me(const std::string& relay_host, const Credentials& creds) {
    try {
        std::string credential = feed_credential(creds.jwt, creds.token);
        auto request = make_request("GET", relay_host, "/api/me", SHORT_LIMIT_S);
        request.headers = relay_headers(credential, creds.device_id, DeviceHeader::when_non_empty, true);
        auto response = http::perform(request);
        // The retry keeps the same credential but drops X-Device-Id and X-Ostrel-Version. Its
        // response replaces the first one, so a second 401 still ends in nullopt.
        if (response.status == 401 && !creds.device_id.empty()) {
            request.headers = relay_headers(credential, "", DeviceHeader::none, false);
            response = http::perform(request);
        }
        if (response.status >= 400) return std::nullopt;
        return object_body(response);
    } catch (...) {
        log_failure(debug, "fetch_me falhou");
        return std::nullopt;
    }
}

std::optional<std::string> fetch_article(const std::string& relay_host, const std::string& news_hash,
                                         const Credentials& creds) {
    if (relay_host.empty() || news_hash.empty()) return std::nullopt;
    try {
        // The hash is one path segment: characters that would change the path are escaped.
        auto request = make_request("GET", relay_host, "/api/news/" + http::url_encode(news_hash), NORMAL_LIMIT_S);
        request.headers =
            relay_headers(feed_credential(creds.jwt, creds.token), creds.device_id, DeviceHeader::when_non_empty, true);
        auto response = http::perform(request);
        if (response.status >= 400) return std::nullopt;
        return i18n::pick_field(object_body(response), "corpo");
    } catch (...) {
        log_failure(warn, "fetch_article falhou (rede)");
        return std::nullopt;
    }
}

void report_telemetry(const std::string& relay_host, const std::string& event, const std::string& detail,
                      const Credentials& creds) {
    std::string credential = feed_credential(creds.jwt, creds.token);
    if (relay_host.empty() || event.empty() || credential.empty()) return;
    try {
        auto request = make_request("POST", relay_host, "/api/telemetry", SHORT_LIMIT_S);
        request.headers = relay_headers(credential, creds.device_id, DeviceHeader::when_non_empty, true);
        request.json_body = Json{{"event", event}, {"detail", detail}};
        // The reply and its status are ignored; only an exception is logged.
        http::perform(request);
    } catch (...) {
        log_failure(debug, "report_telemetry falhou (best-effort)");
    }
}

std::optional<Json> search_news(const std::string& relay_host, const std::string& q, const Credentials& creds,
                                int limit) {
    if (relay_host.empty()) return std::nullopt;
    try {
        auto request = make_request("GET", relay_host, "/api/search", SEARCH_LIMIT_S);
        request.query = {{"q", q}, {"limit", std::to_string(limit)}};
        request.headers =
            relay_headers(feed_credential(creds.jwt, creds.token), creds.device_id, DeviceHeader::when_non_empty, true);
        auto response = http::perform(request);
        if (response.status >= 400) return std::nullopt;
        Json reply = object_body(response);
        // No more than were asked for reach the results window, whatever the relay sends.
        auto items = reply.find("items");
        // A negative limit is clamped to 0, which erases every item. With limit 200 and 250 items,
        // items 200 onward are erased and the first 200 are kept. Other reply fields, such as
        // count, stay as the relay sent them.
        if (items != reply.end() && items->is_array() && items->size() > static_cast<size_t>(std::max(limit, 0))) {
            items->erase(items->begin() + std::max(limit, 0), items->end());
        }
        return reply;
    } catch (...) {
        log_failure(warn, "search_news falhou (rede)");
        return std::nullopt;
    }
}

std::optional<Json> fetch_version(const std::string& relay_host) {
    return fetch_public(relay_host, "/api/version", "fetch_version falhou");
}

std::optional<Json> fetch_holidays(const std::string& relay_host) {
    return fetch_public(relay_host, "/api/holidays", "fetch_holidays falhou");
}

std::optional<Json> fetch_tags(const std::string& relay_host) {
    auto reply = fetch_public(relay_host, "/api/tags", "fetch_tags falhou");
    if (!reply) return std::nullopt;
    auto tags = reply->find("tags");
    // A missing, non-array or empty tags list counts the same as no reply at all.
    if (tags == reply->end() || !tags->is_array() || tags->empty()) return std::nullopt;
    return reply;
}

}  // namespace ostrel::feed
