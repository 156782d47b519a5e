#include "net/http.h"

#include <curl/curl.h>

#include "net/proxy_state.h"
#include "net/read_watch.h"
#include "net/redirect_rule.h"
#include "util/json_fast.h"

#include <chrono>
#include <exception>
#include <memory>

namespace ostrel::http {

namespace {

void require_global_init() {
    if (!global_init()) throw NetworkError("error", "curl_global_init falhou");
}

// A header value never carries a line break into the request.
std::string clean_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    }
    return out;
}

// curl drops a header written "Name:" with nothing after it; "Name;" sends it empty.
std::string header_line(const std::string& name, const std::string& value) {
    std::string clean = clean_value(value);
    bool blank = clean.find_first_not_of(" \t") == std::string::npos;
    return blank ? name + ";" : name + ": " + clean;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

std::string kind_of(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return "timeout";
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT: return "connection";
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2_STREAM: return "transfer";
        case CURLE_ABORTED_BY_CALLBACK: return "stopped";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION: return "tls";
        default: return "error";
    }
}

// An address refused by the request's rule; the text names it, cut short.
[[noreturn]] void refuse(const std::string& url) {
    throw NetworkError("refused", "endereço recusado pela regra de transporte: " + url.substr(0, 200));
}

void check_url(const Request& request, const std::string& url) {
    if (request.url_allowed && !request.url_allowed(url)) refuse(url);
}

// One prepared easy handle with its header list.
class Call {
  public:
    explicit Call(const Request& request) : handle_(curl_easy_init()) {
        if (!handle_) throw NetworkError("error", "curl_easy_init falhou");
        CURL* h = handle_.get();
        url_ = with_query(request.url, request.query);
        curl_easy_setopt(h, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // followed by hand, by the redirect rule
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, request.connect_limit_s);
        // The proxy chosen at start-up, decided here for this address: "" is a direct
        // connection whatever the environment says, and an empty no-proxy list keeps
        // libcurl from reading no_proxy itself (the choice has applied it already).
        proxy_ = request.direct ? std::string() : proxy::for_url(*proxy::in_force(), url_);
        curl_easy_setopt(h, CURLOPT_PROXY, proxy_.c_str());
        curl_easy_setopt(h, CURLOPT_NOPROXY, "");
        curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_);
        watch_.stop = request.stop;
        watch_.limit = std::chrono::seconds(request.read_limit_s);
        watch_.watch(h);

        append("Expect:");  // no 100-continue round trip for JSON bodies
        for (const auto& [name, value] : request.headers) append(header_line(name, value));
        if (request.json_body) {
            body_ = request.json_body->dump();
            append("Content-Type: application/json");
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
            curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body_.c_str());
        }
        if (request.method == "POST" && !request.json_body) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, 0L);
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
        } else if (request.method != "GET" && request.method != "POST") {
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_.get());
    }

    CURL* handle() const { return handle_.get(); }
    // Called for every byte of the reply, headers included.
    void touch() { watch_.touch(); }

    long status() const {
        long code = 0;
        curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    // The proxy answered 407: to the tunnel (CONNECT) of an https request, or as the
    // reply to a request it forwards. Without a proxy a 407 is only a status.
    bool proxy_refused() const {
        if (proxy_.empty()) return false;
        long tunnel = 0;
        curl_easy_getinfo(handle_.get(), CURLINFO_HTTP_CONNECTCODE, &tunnel);
        return tunnel == 407 || status() == 407;
    }

    [[noreturn]] static void fail_proxy_auth() { throw NetworkError(PROXY_AUTH, PROXY_AUTH_TEXT); }

    // The target of the redirect this reply names and libcurl did not follow, or "".
    std::string redirect_url() const { return info_text(CURLINFO_REDIRECT_URL); }
    // The address the reply came from.
    std::string effective_url() const { return info_text(CURLINFO_EFFECTIVE_URL); }

    [[noreturn]] void fail(CURLcode code) const {
        if (watch_.silent) {
            throw NetworkError("timeout", "nenhum byte em " + std::to_string(watch_.limit_s()) + " s");
        }
        std::string detail = error_[0] != '\0' ? error_ : curl_easy_strerror(code);
        throw NetworkError(kind_of(code), detail);
    }

  private:
    std::string info_text(CURLINFO what) const {
        char* text = nullptr;
        curl_easy_getinfo(handle_.get(), what, &text);
        return text != nullptr ? std::string(text) : std::string();
    }

    void append(const std::string& line) {
        curl_slist* list = curl_slist_append(headers_.get(), line.c_str());
        if (list == nullptr) throw NetworkError("error", "curl_slist_append falhou");
        headers_.release();
        headers_.reset(list);
    }

    std::unique_ptr<CURL, EasyDeleter> handle_;
    std::unique_ptr<curl_slist, SlistDeleter> headers_;
    ReadWatch watch_;
    std::string url_;
    std::string proxy_;
    std::string body_;
    char error_[CURL_ERROR_SIZE] = {};
};

// The address a reply came from passes the request's rule before its bytes are used.
void check_effective(const Call& call, const Request& request) {
    if (request.url_allowed) check_url(request, call.effective_url());
}

// Runs `hop` (one transfer that follows no redirect) from the request's address on:
// each redirect goes on by the redirect rule and the request's own rule, up to
// MAX_REDIRECTS. `hop` returns the status and the target its reply names ("" for a
// final reply).
template <typename Hop>
void follow_checked(const Request& request, Hop hop) {
    Request next = request;
    next.url = with_query(request.url, request.query);
    next.query.clear();
    for (int redirects = 0;; ++redirects) {
        check_url(request, next.url);
        auto [status, target] = hop(next);
        if (target.empty()) return;
        if (redirects == MAX_REDIRECTS) throw NetworkError("redirect", "redirecionamentos demais");
        check_url(request, target);
        next = redirected(next, status, target);
    }
}

// A reply body read into memory, up to a cap.
struct Body {
    Call* call = nullptr;
    std::string bytes;
    size_t cap = 0;
    bool over = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    size_t length = size * count;
    body->call->touch();
    if (length > body->cap - body->bytes.size()) {
        body->over = true;
        return 0;
    }
    body->bytes.append(data, length);
    return length;
}

struct StreamState {
    const Request* request = nullptr;
    const StreamCallbacks* callbacks = nullptr;
    Call* call = nullptr;
    bool opened = false;
    bool declined = false;
    bool location = false;  // the reply being read names a redirect target
    bool redirect = false;  // a redirect this module follows itself: its body is dropped
    long status = 0;
    std::exception_ptr error;

    // Opens once, when the final reply's headers are complete (or at its first byte).
    bool open() {
        opened = true;
        check_effective(*call, *request);
        status = call->status();
        if (callbacks->on_open && !callbacks->on_open(status)) {
            declined = true;
            return false;
        }
        return true;
    }
};

bool is_location(std::string_view line) {
    constexpr std::string_view NAME = "location:";
    if (line.size() < NAME.size()) return false;
    for (size_t i = 0; i < NAME.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != NAME[i]) return false;
    }
    return true;
}

// Header lines of every reply, redirects and interim replies included: the stream
// counts as open when the headers of the final reply are complete, so a relay that
// answers and then stays silent is already "connected".
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<StreamState*>(user);
    size_t length = size * count;
    state->call->touch();
    std::string_view line(data, length);
    if (is_location(line)) state->location = true;
    if (line != "\r\n" && line != "\n") return length;
    long code = state->call->status();
    bool interim = code < 200 || (code >= 300 && code < 400 && state->location);
    if (interim && code >= 300) state->redirect = true;
    state->location = false;
    if (interim || state->opened) return length;
    if (state->call->proxy_refused()) return 0;  // stream() reports it; nothing is opened
    try {
        return state->open() ? length : 0;
    } catch (...) {
        state->error = std::current_exception();
        return 0;
    }
}

size_t forward(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<StreamState*>(user);
    size_t length = size * count;
    state->call->touch();
    if (state->redirect) return length;
    try {
        if (!state->opened && state->call->proxy_refused()) return 0;
        if (!state->opened && !state->open()) return 0;
        if (state->callbacks->on_bytes) state->callbacks->on_bytes(std::string_view(data, length));
        return length;
    } catch (...) {
        state->error = std::current_exception();
        return 0;
    }
}

}  // namespace

bool global_init() {
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

namespace {

// One transfer that follows no redirect: the target its reply names goes to `redirect`.
Response perform_one(const Request& request, std::string& redirect) {
    Call call(request);
    Body body{&call, {}, request.max_body_bytes};
    curl_easy_setopt(call.handle(), CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(call.handle(), CURLOPT_WRITEDATA, &body);
    CURLcode code = curl_easy_perform(call.handle());
    if (call.proxy_refused()) Call::fail_proxy_auth();
    if (body.over) {
        throw NetworkError("too_large",
                           "resposta acima de " + std::to_string(request.max_body_bytes) + " bytes descartada");
    }
    if (code != CURLE_OK) call.fail(code);
    const long status = call.status();
    if (status >= 300 && status < 400) redirect = call.redirect_url();
    if (redirect.empty()) check_effective(call, request);
    return Response{status, std::move(body.bytes)};
}

long stream_one(const Request& request, const StreamCallbacks& callbacks, std::string& redirect) {
    Call call(request);
    StreamState state;
    state.request = &request;
    state.callbacks = &callbacks;
    state.call = &call;
    curl_easy_setopt(call.handle(), CURLOPT_WRITEFUNCTION, &forward);
    curl_easy_setopt(call.handle(), CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(call.handle(), CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(call.handle(), CURLOPT_HEADERDATA, &state);
    CURLcode code = curl_easy_perform(call.handle());
    if (state.error) std::rethrow_exception(state.error);
    if (!state.opened && call.proxy_refused()) Call::fail_proxy_auth();
    if (state.declined) return state.status;
    if (code != CURLE_OK) call.fail(code);
    if (state.redirect) {
        redirect = call.redirect_url();
        if (!redirect.empty()) return call.status();
    }
    if (!state.opened) {
        check_effective(call, request);
        state.status = call.status();
        if (callbacks.on_open) callbacks.on_open(state.status);
    }
    return state.status;
}

}  // namespace

Response perform(const Request& request) {
    require_global_init();
    Response response;
    follow_checked(request, [&response](const Request& hop) {
        std::string target;
        response = perform_one(hop, target);
        return std::pair{response.status, target};
    });
    return response;
}

Json parse_body(const Response& response) {
    JsonFault fault = JsonFault::none;
    auto parsed = parse_json_fast(response.body, &fault);
    if (fault == JsonFault::too_deep) {
        throw ProtocolError("resposta com mais de " + std::to_string(MAX_JSON_DEPTH) + " níveis de aninhamento");
    }
    if (fault == JsonFault::too_wide) {
        throw ProtocolError("resposta inválida com objeto de mais de " + std::to_string(MAX_FALLBACK_MEMBERS) +
                            " membros");
    }
    if (!parsed) throw ProtocolError("resposta não é JSON");
    return std::move(*parsed);
}

long stream(const Request& request, const StreamCallbacks& callbacks) {
    require_global_init();
    long status = 0;
    follow_checked(request, [&](const Request& hop) {
        std::string target;
        status = stream_one(hop, callbacks, target);
        return std::pair{status, target};
    });
    return status;
}

}  // namespace ostrel::http
