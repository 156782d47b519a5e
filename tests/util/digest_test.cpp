// Digests and random bytes from the platform layer's cryptography (OpenSSL here; the
// Windows side, on CNG, runs the same vectors under Wine in scripts/test-windows.sh).
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/platform.h"
#include "util/digest.h"

namespace ostrel {
namespace {

TEST(Digest, PublishedVectors) {
    struct Case {
        bool sha256;
        std::string input;
        const char* expected;
    };
    const Case cases[] = {
        {false, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {false, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {true, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {true, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {true, std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.sha256 ? sha256_hex(c.input) : md5_hex(c.input), c.expected)
            << (c.sha256 ? "sha256" : "md5") << " of " << c.input.size() << " bytes";
    }
}

TEST(Digest, RandomBytesDifferBetweenCalls) {
    std::array<unsigned char, 32> first{};
    std::array<unsigned char, 32> second{};
    platform::random_bytes(first.data(), first.size());
    platform::random_bytes(second.data(), second.size());
    EXPECT_NE(first, second);
    EXPECT_NE(first, (std::array<unsigned char, 32>{}));
}

}  // namespace
}  // namespace ostrel
