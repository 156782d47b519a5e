/*
 * Builds the request for one redirect hop. It checks the hop against the origin rule, then adjusts
 * method, body and headers to the status and to whether the origin changes.
 */
#include "net/redirect_rule.h"

#include "net/url.h"


namespace ostrel::http {

namespace {

bool hop_allowed(const Origin& from, const Origin& to) {
    if (from == to) return true;
    if (from.scheme == "https" && to.scheme == "https") return true;
    return is_loopback_host(from.host) && is_loopback_host(to.host);
}

[[noreturn]] void refuse(const std::string& target) {
    throw NetworkError("refused", "endereço recusado pela regra de transporte: " + target.substr(0, 200));
}

}  // namespace

Request redirected(const Request& sent, long status, const std::string& target) {
    // The origin is read from the URL with its query appended, the form that was actually sent.
    const auto from = origin_of(with_query(sent.url, sent.query));
    const auto to = origin_of(target);
    if (!from || !to || !hop_allowed(*from, *to)) refuse(target);
    Request next = sent;
    next.url = target;
    // The target is absolute and carries its own query, so the old pairs are dropped rather than
    // appended to it.
    next.query.clear();
    const bool keeps_method = status == 307 || status == 308;
    if (!keeps_method && next.method != "GET") {
        next.method = "GET";
        next.json_body.reset();
    }
    if (*from != *to) {
        if (next.method != "GET") refuse(target);
        next.headers.clear();
    }
    return next;
}

}  // namespace ostrel::http
