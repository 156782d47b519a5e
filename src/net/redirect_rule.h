#pragma once
// The one address rule for the redirects of every relay call. A redirect may stay on the
// request's origin, go from https to https, or from a loopback address to another
// loopback address; nothing else, and never to plain http elsewhere. When the origin
// changes the request's own headers (credential, device id, ...) and its body stay
// behind, and a request that is not a GET is never sent to another origin.
#include <string>

#include "net/http.h"

namespace ostrel::http {

// The request to send after `sent` got a `status` reply naming `target` (absolute).
// Throws NetworkError("refused") when the rule does not let the request go there.
// 303, and 301/302 for a request that is not a GET, go on as a GET without body
// (as browsers do); 307 and 308 keep the method and the body.
Request redirected(const Request& sent, long status, const std::string& target);

}  // namespace ostrel::http
