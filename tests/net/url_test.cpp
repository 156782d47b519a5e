/*
 * Checks that trusted_transport accepts https to any host but http only to loopback, and that
 * is_web_link accepts only http and https in any letter case.
 */
#include "net/url.h"

#include <gtest/gtest.h>

namespace ostrel::http {
namespace {

TEST(TrustedTransport, HttpsAnywhereHttpOnlyToLoopback) {
    const std::pair<const char*, bool> cases[] = {
        {"https://relay.example.com", true},
        {"https://10.0.0.1:8443/base", true},
        {"http://127.0.0.1:8765", true},
        {"http://127.200.3.4", true},
        {"http://localhost:1", true},
        {"http://[::1]:8765", true},
        {"http://relay.example.com", false},
        {"http://10.0.0.1", false},
        {"http://128.0.0.1", false},
        {"http://127.0.0.1.evil.example", false},
        {"http://127.0.0.1@evil.example", false},
        {"ftp://127.0.0.1", false},
        {"relay.example.com", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(trusted_transport(url), allowed) << url;
}

TEST(WebLinkTest, OnlyHttpAndHttpsInAnyCase) {
    EXPECT_TRUE(is_web_link("http://a.b"));
    EXPECT_TRUE(is_web_link("HTTPS://A.B/x"));
    EXPECT_FALSE(is_web_link("www.a.b"));
    EXPECT_FALSE(is_web_link("ftp://a.b"));
    EXPECT_FALSE(is_web_link("javascript:alert(1)"));
    EXPECT_FALSE(is_web_link(" https://a.b"));
}

}  // namespace
}  // namespace ostrel::http
