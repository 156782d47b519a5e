#pragma once
// The relay's requests, one blocking call each, for worker threads. None of them
// throws: a failure gives the operation's empty result (std::nullopt or ""), "error"
// for the claim, or nothing for telemetry, with the operation's log line on
// "ostrel.client.feed". `relay_host` is used unchanged: base URL + path.
#include <optional>
#include <string>

#include "net/http.h"
#include "relay/credentials.h"
#include "util/json.h"

namespace ostrel::feed {

// The credential sent as "Authorization: Bearer <credential>": the account JWT when
// non-empty, else the feed token, else "".
std::string feed_credential(const std::string& jwt, const std::string& token);

// Public share address of an item: relay_host without trailing "/", "/s/", the hash.
std::string share_url(const std::string& relay_host, const std::string& hash);

// How a request names the device.
enum class DeviceHeader { none, always, when_non_empty };

// Authorization, X-Device-Id and X-Ostrel-Version as a row of the request table asks.
http::Headers relay_headers(const std::string& credential, const std::string& device_id, DeviceHeader device,
                            bool version);

// POST /auth/magic: the account JWT for a magic-link token, or "" (not a magic link,
// no JWT in the reply, or a failure).
std::string exchange_magic_for_jwt(const std::string& relay_host, const std::string& raw_token);

// POST /api/claim: "ok" (200), "conflict" (409), "expired" (401) or "error".
std::string claim_device(const std::string& relay_host, const Credentials& creds);

// GET /api/me: the account record (`name`, `expires`), or nullopt. A 401 with a device
// id sent is tried once more with the Authorization header alone.
std::optional<Json> fetch_me(const std::string& relay_host, const Credentials& creds);

// GET /api/news/{hash}: the article text in the active language ("" when the relay has
// no text for it), or nullopt on failure, a 4xx/5xx, or an empty host or hash.
std::optional<std::string> fetch_article(const std::string& relay_host, const std::string& news_hash,
                                         const Credentials& creds);

// POST /api/telemetry, best effort; not sent without host, event or credential.
void report_telemetry(const std::string& relay_host, const std::string& event, const std::string& detail,
                      const Credentials& creds);

// GET /api/search: the reply object (`items`, `count`, `period`, `query`), or nullopt.
// `items` holds at most the `limit` asked for (the first ones of a longer list).
std::optional<Json> search_news(const std::string& relay_host, const std::string& q, const Credentials& creds,
                                int limit = 200);

// GET /api/version, /api/holidays, /api/tags: the reply object when non-empty (for
// tags: with a non-empty `tags` list), or nullopt.
std::optional<Json> fetch_version(const std::string& relay_host);
std::optional<Json> fetch_holidays(const std::string& relay_host);
std::optional<Json> fetch_tags(const std::string& relay_host);

}  // namespace ostrel::feed
