#pragma once
// Message digests as lower-case hexadecimal text (the platform layer's cryptography).
#include <string>
#include <string_view>

namespace ostrel {

std::string sha256_hex(std::string_view bytes);
std::string md5_hex(std::string_view bytes);

}  // namespace ostrel
