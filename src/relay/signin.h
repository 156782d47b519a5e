#pragma once
// Sign-in pieces that need no window: the token inside a magic link, this
// installation's device id, the JWT's expiry and the choice of the JWT to use.
#include <optional>
#include <string>
#include <string_view>

#include "storage/config.h"

namespace ostrel::feed {

// The token of a magic link: the characters after the first "t=" that follows "#",
// "&", "?" or "/", up to the next "&" or white space; otherwise the trimmed input.
std::string extract_token(std::string_view raw);

// A new random version 4 UUID, lowercase 8-4-4-4-12.
std::string new_device_id();

// The configuration's `device_id` (trimmed); when empty, a new one is stored and saved.
std::string get_or_create_device_id(config::Store& store);

// Whether the JWT's `exp` claim lies before `now` (seconds since the epoch). Anything
// unreadable counts as not expired: the relay is the judge. The signature is not
// checked.
bool jwt_expired(std::string_view jwt, std::optional<double> now = std::nullopt);

// The account JWT to use for `token`: the stored one unless it has expired (an expired
// one is dropped in memory), else the result of a magic-link exchange, which is stored
// and saved; "" when there is none. Runs on a worker thread; may make one request.
std::string resolve_jwt(config::Store& store, const std::string& relay_host, const std::string& token);

}  // namespace ostrel::feed
