// Sign-in pieces: token extraction, JWT expiry, the device id and the JWT choice.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "relay/credentials.h"
#include "relay/signin.h"
#include "support/relay_sim.h"
#include "support/test_support.h"

namespace ostrel::feed {
namespace {

using namespace ostrel::testing;

// One case: the pasted text and the token that should come out of it; name becomes the test
// suffix.
struct TokenCase {
    const char* name;
    const char* input;
    const char* token;
};

class ExtractToken : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ExtractToken, TakesTheTokenOutOfALinkOrTrimsTheInput) {
    EXPECT_EQ(extract_token(GetParam().input), GetParam().token);
}

// "t=" counts only after "#", "?", "&" or "/", so "art=5" is no token and the whole trimmed input
// is kept; the value ends at "&", a blank or the non-breaking blank of the nbsp cases; an empty
// value is skipped for a later one; only blanks give "".
INSTANTIATE_TEST_SUITE_P(
    Table, ExtractToken,
    ::testing::Values(TokenCase{"fragment_then_more", "https://relay.example/login#t=abc123&src=mail", "abc123"},
                      TokenCase{"query", "https://relay.example/login?t=xyz", "xyz"},
                      TokenCase{"after_slash", "ostrel://open/t=tok9", "tok9"},
                      TokenCase{"after_ampersand", "https://r.example/?a=1&t=q7&b=2", "q7"},
                      TokenCase{"raw_trimmed", "  plain-token \n", "plain-token"},
                      TokenCase{"letter_before_t", "https://r.example/?format=1&art=5",
                                "https://r.example/?format=1&art=5"},
                      TokenCase{"ends_at_blank", "#t=abc def", "abc"},
                      TokenCase{"empty_value_skipped", "?t=&t=good", "good"},
                      TokenCase{"nbsp_trimmed", "\xC2\xA0tok\xC2\xA0", "tok"},
                      TokenCase{"ends_at_nbsp", "#t=abc\xC2\xA0rest", "abc"}, TokenCase{"empty", "   ", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Base64url without padding: bytes go into buffer and each full 6-bit group is emitted; leftover
// bits are shifted up into one last character, so "{}" (16 bits) gives two full characters and one
// from the last 4 bits.
std::string b64url(const std::string& text) {
    static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : text) {
        // Bits pushed past the top of the unsigned buffer wrap away unread, since at most 13 low
        // bits are pending and only those are masked.
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) out += A[(buffer >> (bits -= 6)) & 63];
    }
    if (bits > 0) out += A[(buffer << (6 - bits)) & 63];
    return out;
}

// The signature part is a placeholder, and the expiry cases still come out as expected.
std::string jwt_with(const std::string& claims) { return b64url(R"({"alg":"HS256"})") + "." + b64url(claims) + ".sig"; }

struct JwtCase {
    const char* name;
    std::string jwt;
    bool expired;
};

class JwtExpired : public ::testing::TestWithParam<JwtCase> {};

// Now is fixed at 1000.0, and only a numeric exp strictly below it counts: 999.5 is expired and
// 1000 is not.
TEST_P(JwtExpired, OnlyAReadableExpInThePastCounts) {
    EXPECT_EQ(jwt_expired(GetParam().jwt, 1000.0), GetParam().expired);
}

// Text, boolean or missing exp, a payload that is not an object or not JSON, bad base64 and a
// single part all read as not expired; two parts are enough to read exp.
INSTANTIATE_TEST_SUITE_P(
    Table, JwtExpired,
    ::testing::Values(JwtCase{"past", jwt_with(R"({"exp":999})"), true},
                      JwtCase{"fractional_past", jwt_with(R"({"exp":999.5})"), true},
                      JwtCase{"now_is_not_past", jwt_with(R"({"exp":1000})"), false},
                      JwtCase{"future", jwt_with(R"({"exp":5000})"), false},
                      JwtCase{"no_exp", jwt_with(R"({"sub":"a"})"), false},
                      JwtCase{"exp_text", jwt_with(R"({"exp":"10"})"), false},
                      JwtCase{"exp_bool", jwt_with(R"({"exp":true})"), false},
                      JwtCase{"not_object", jwt_with("[1]"), false}, JwtCase{"not_json", jwt_with("exp"), false},
                      JwtCase{"bad_base64", "a.%%%.c", false}, JwtCase{"one_part", "abc", false},
                      JwtCase{"two_parts_enough", b64url("{}") + "." + b64url(R"({"exp":1})"), true},
                      JwtCase{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The pattern demands version digit 4 and a variant digit of 8 to b; the second call returns the
// same id and the file holds it, and 100 fresh ids must all differ.
TEST(DeviceId, IsAVersion4UuidCreatedOnceAndSaved) {
    TempDir dir;
    config::Store store(dir.file("config.json"));
    std::string id = get_or_create_device_id(store);
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << id;
    EXPECT_EQ(get_or_create_device_id(store), id);
    EXPECT_EQ(config::load(dir.file("config.json"))["device_id"], id);
    std::set<std::string> many;
    for (int i = 0; i < 100; ++i) many.insert(new_device_id());
    EXPECT_EQ(many.size(), 100u);
}

TEST(DeviceId, StoredIdIsUsedTrimmed) {
    TempDir dir;
    config::Store store(dir.file("config.json"));
    // A stored id is returned trimmed.
    store.change([](config::Config& c) { c["device_id"] = "  my-device  "; });
    EXPECT_EQ(get_or_create_device_id(store), "my-device");
}

class ResolveJwt : public ::testing::Test {
  protected:
    // An empty history keeps the simulator's traffic to the sign-in requests these tests count.
    RelaySim sim{{"--rate", "0", "--history", "0"}};
    TempDir dir;
    config::Store store{dir.file("config.json")};
};

// An exp this far ahead is unexpired, so the stored JWT, with its blanks cut, is used and no
// exchange is made.
TEST_F(ResolveJwt, StoredUnexpiredJwtIsUsedWithoutARequest) {
    std::string stored = jwt_with(R"({"exp":99999999999})");
    store.change([&](config::Config& c) { c["jwt"] = " " + stored + " "; });
    EXPECT_EQ(resolve_jwt(store, sim.url(), RelaySim::MAGIC), stored);
    EXPECT_TRUE(sim.requests("/auth/magic").empty());
}

// An expired stored JWT is replaced by one exchanged for the magic token, and the new one is
// written to the config file.
TEST_F(ResolveJwt, ExpiredJwtIsDroppedAndAMagicTokenExchanged) {
    store.change([&](config::Config& c) { c["jwt"] = jwt_with(R"({"exp":10})"); });
    std::string jwt = resolve_jwt(store, sim.url(), RelaySim::MAGIC);
    EXPECT_FALSE(jwt.empty());
    EXPECT_FALSE(jwt_expired(jwt));
    EXPECT_EQ(config::load(store.path())["jwt"], jwt);
}

// The exchange is tried once and refused for a plain token, so no JWT results; the expired value
// is cleared in the store's memory, while the file keeps it.
TEST_F(ResolveJwt, PlainTokenGivesNoJwtAndClearsTheExpiredOneInMemoryOnly) {
    std::string old = jwt_with(R"({"exp":10})");
    store.change([&](config::Config& c) { c["jwt"] = old; });
    EXPECT_EQ(resolve_jwt(store, sim.url(), RelaySim::TOKEN), "");
    EXPECT_EQ(store.get("jwt"), "");
    EXPECT_EQ(config::load(store.path())["jwt"], old);
    EXPECT_EQ(sim.requests("/auth/magic").size(), 1u);
}

// A claim of an earlier sign-in that resolves late must not bring its token back.
TEST(SharedCredentialsTest, AnOlderSignInNeverReplacesANewerOne) {
    // Each set carries a sign-in number: a lower number than the newest seen is refused and leaves
    // the values as they are, while an equal number is accepted.
    SharedCredentials creds;
    const Credentials first{.token = "first", .device_id = "d", .jwt = ""};
    const Credentials second{.token = "second", .device_id = "d", .jwt = "j"};
    EXPECT_TRUE(creds.set(second, 2));
    EXPECT_FALSE(creds.set(first, 1));
    EXPECT_EQ(creds.get(), second);
    EXPECT_TRUE(creds.set(first, 2));  // the same sign-in may set its values again
    EXPECT_EQ(creds.get(), first);
}

}  // namespace
}  // namespace ostrel::feed
