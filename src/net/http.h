#pragma once
// Blocking HTTP calls on libcurl, for worker threads. Every request has a connect limit
// and a read limit ("no byte for N seconds", never a whole-transfer timeout), follows
// redirects itself by the redirect rule (redirect_rule.h) and, when the request has one,
// its own rule (`url_allowed`), and verifies TLS peers. Every handle goes through the
// proxy in force (proxy_state.h), never one libcurl finds by itself; the read limit is
// the read watch's (read_watch.h). Nothing here logs: the callers decide what a failure
// means, and no header value ever reaches the log.
#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/proxy.h"
#include "net/url.h"
#include "util/json.h"

namespace ostrel::http {

// The largest reply body perform() reads into memory (JSON replies are far smaller).
inline constexpr size_t MAX_REPLY_BYTES = 8u << 20;

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method = "GET";
    std::string url;                // base URL + path, without the query
    Query query;                    // appended URL-encoded
    Headers headers;                // sent as given; an empty value is sent empty
    std::optional<Json> json_body;  // sent with the JSON content type
    long connect_limit_s = 10;
    long read_limit_s = 10;                   // seconds since the last byte received
    size_t max_body_bytes = MAX_REPLY_BYTES;  // perform(): a longer reply is a NetworkError
    const std::atomic<bool>* stop = nullptr;  // optional: aborts the transfer when set
    bool direct = false;  // never through the proxy in force (the tests' calls to the simulator's controls)
    // Optional: a rule every address of the transfer must pass besides the redirect
    // rule: each redirect target before it is requested and the final address before a
    // byte of the reply is used; a refused address throws NetworkError("refused").
    std::function<bool(const std::string& url)> url_allowed;
};

inline constexpr int MAX_REDIRECTS = 10;

struct Response {
    long status = 0;
    std::string body;
};

// The kind of NetworkError for a proxy that answers 407: the proxy wants credentials
// that the proxy address does not carry, or refused those it carries.
inline constexpr const char* PROXY_AUTH = "proxy_auth";
inline constexpr const char* PROXY_AUTH_TEXT = "proxy requires authentication";

// A request that produced no HTTP reply, or whose transfer broke: connection refused,
// a limit passed, a broken transfer, a proxy refusing the request (PROXY_AUTH).
// `kind()` is a short name for logs.
class NetworkError : public std::runtime_error {
  public:
    NetworkError(std::string kind, const std::string& what) : std::runtime_error(what), kind_(std::move(kind)) {}
    const std::string& kind() const { return kind_; }

  private:
    std::string kind_;
};

// A reply that is not what the caller expects (not JSON, wrong shape). The message
// never quotes the reply's bytes.
class ProtocolError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Initialises libcurl once; `main` calls it before any thread starts. The first call's
// result is kept: false means no request can be made. Requests call it too.
bool global_init();

// Performs the request and returns the final reply, whatever its status.
// Throws NetworkError when no complete reply arrives, ("too_large") when the body
// passes the request's `max_body_bytes`, and (PROXY_AUTH) when the proxy answers 407.
Response perform(const Request& request);

// The body of `response` parsed as JSON; throws ProtocolError when it is not JSON.
Json parse_body(const Response& response);

// A streamed request. `on_open` is called once with the final status before any body
// byte is handed on; when it returns false the transfer stops there. `on_bytes`
// receives each chunk of the body as it arrives, on the calling thread. Returns the
// final status when the relay ends the reply normally (or `on_open` declined). Throws
// NetworkError when the transfer fails, the proxy answers 407 (PROXY_AUTH, `on_open` is
// not called) or the request's `stop` becomes true, and rethrows whatever a callback
// throws.
struct StreamCallbacks {
    std::function<bool(long status)> on_open;
    std::function<void(std::string_view bytes)> on_bytes;
};
long stream(const Request& request, const StreamCallbacks& callbacks);

}  // namespace ostrel::http
