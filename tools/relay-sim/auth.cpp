/*
 * Checks the simulator's three kinds of credential and records which device each account is bound
 * to. The HMAC key is derived from the feed and magic tokens, so every JWT issued under one pair
 * verifies again whenever the same pair is configured. exchange turns the magic token into a JWT
 * through issue_jwt, and account then accepts either raw token or such a JWT. claim and unbind_all
 * share the binding map under mutex_.
 */
#include "auth.h"

#include <chrono>

#include "sim_util.h"

namespace ostrel::sim {

namespace {

constexpr const char* TOKEN_ACCOUNT = "mesa-demo";
constexpr const char* MAGIC_ACCOUNT = "ana-trader";

long now_s() {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count());
}

}  // namespace

Auth::Auth(std::string token, std::string magic, long jwt_ttl_s)
    : token_(std::move(token)),
      magic_(std::move(magic)),
      jwt_ttl_s_(jwt_ttl_s),
      secret_(sha256_hex("ostrel-relay-sim:" + token_ + ":" + magic_)) {}

// Builds header.payload.signature with each part base64url-encoded; the subject is the magic
// account whatever exp is given.
std::string Auth::issue_jwt(long exp) const {
    std::string header = base64url(R"({"alg":"HS256","typ":"JWT"})");
    Json claims{{"sub", MAGIC_ACCOUNT}, {"name", "Ana Trader"}, {"iat", now_s()}, {"exp", exp}};
    std::string signing_input = header + "." + base64url(claims.dump());
    return signing_input + "." + base64url(hmac_sha256(secret_, signing_input));
}

// The feed token cannot be exchanged; only the magic token yields a JWT, valid for jwt_ttl_s
// seconds from now.
std::optional<std::string> Auth::exchange(const std::string& raw_token) const {
    if (raw_token.empty() || raw_token != magic_) return std::nullopt;
    return issue_jwt(now_s() + jwt_ttl_s_);
}

std::optional<std::string> Auth::account(const std::string& credential) const {
    if (credential.empty()) return std::nullopt;
    if (credential == token_) return TOKEN_ACCOUNT;
    if (credential == magic_) return MAGIC_ACCOUNT;
    // Anything else must look like a JWT: the second dot separates the signed part from the
    // signature, so any further dots end up inside the signature and fail the comparison.
    size_t first = credential.find('.');
    size_t second = credential.find('.', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) return std::nullopt;
    std::string signing_input = credential.substr(0, second);
    if (base64url(hmac_sha256(secret_, signing_input)) != credential.substr(second + 1)) return std::nullopt;
    auto payload = base64url_decode(credential.substr(first + 1, second - first - 1));
    auto claims = payload ? parse_json(*payload) : std::nullopt;
    if (!claims || !claims->is_object() || !claims->contains("exp") || !(*claims)["exp"].is_number()) {
        return std::nullopt;
    }
    // An exp already in the past is refused, while an exp equal to the current second still
    // passes.
    if ((*claims)["exp"].get<double>() < static_cast<double>(now_s())) return std::nullopt;
    return field_text(*claims, "sub");
}

int Auth::claim(const std::string& account, const std::string& device_id) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = bindings_.emplace(account, device_id);
    // emplace never overwrites, so a repeated claim by the bound device still gets 200 and any
    // other device gets 409 until unbind_all.
    return inserted || it->second == device_id ? 200 : 409;
}

void Auth::unbind_all() {
    std::lock_guard lock(mutex_);
    bindings_.clear();
}

Json Auth::me(const std::string& account) const {
    using namespace std::chrono;
    // The expiry is today's day count plus 5 days for the magic account or 45 for any other,
    // formatted as an ISO date.
    long today = static_cast<long>(floor<days>(Clock::now().time_since_epoch()).count());
    bool magic = account == MAGIC_ACCOUNT;
    return Json{{"name", magic ? "Ana Trader" : "Mesa Demo"},
                {"expires", iso_date(civil_from_days(today + (magic ? 5 : 45)))},
                {"account", account}};
}

}  // namespace ostrel::sim
