/*
 * Turns the platform layer's raw SHA-256 and MD5 digest bytes into lower-case hexadecimal text,
 * two characters per byte.
 */
#include "util/digest.h"

#include "platform/platform.h"

namespace ostrel {

namespace {

std::string hex(const std::string& raw) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(raw.size() * 2);
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        // The high nibble comes first, so byte 0xA7 yields "a7".
        out += HEX[byte >> 4];
        out += HEX[byte & 0x0F];
    }
    return out;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) { return hex(platform::digest(platform::DigestKind::SHA256, bytes)); }

std::string md5_hex(std::string_view bytes) { return hex(platform::digest(platform::DigestKind::MD5, bytes)); }

}  // namespace ostrel
