#pragma once
// Credentials the simulator accepts: its feed token, its magic-link token, and the
// account JWTs it issues for the magic token (HMAC-signed, with an `exp`). Each
// account binds to the first device that claims it.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "util/json.h"

namespace ostrel::sim {

class Auth {
  public:
    Auth(std::string token, std::string magic, long jwt_ttl_s);

    const std::string& token() const { return token_; }
    const std::string& magic() const { return magic_; }

    // A signed JWT for the magic account expiring at `exp` (seconds since the epoch).
    std::string issue_jwt(long exp) const;
    // The JWT for a magic token; nullopt for anything else.
    std::optional<std::string> exchange(const std::string& raw_token) const;
    // The account of a credential; nullopt when refused (unknown, bad signature, expired).
    std::optional<std::string> account(const std::string& credential) const;

    // 200 when the device is (now) bound to the account, 409 when another one is.
    int claim(const std::string& account, const std::string& device_id);
    void unbind_all();

    Json me(const std::string& account) const;

  private:
    std::string token_;
    std::string magic_;
    long jwt_ttl_s_;
    std::string secret_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> bindings_;
};

}  // namespace ostrel::sim
