// Digests and random bytes on POSIX: OpenSSL's libcrypto.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

#include "platform/platform.h"

namespace ostrel::platform {

std::string digest(DigestKind kind, std::string_view bytes) {
    const EVP_MD* md = kind == DigestKind::MD5 ? EVP_md5() : EVP_sha256();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr) != 1) {
        throw std::runtime_error("EVP_Digest falhou");
    }
    return std::string(reinterpret_cast<const char*>(out), length);
}

void random_bytes(unsigned char* out, std::size_t size) {
    while (size > 0) {
        const int step = size > INT_MAX ? INT_MAX : static_cast<int>(size);
        if (RAND_bytes(out, step) != 1) throw std::runtime_error("RAND_bytes falhou");
        out += step;
        size -= static_cast<std::size_t>(step);
    }
}

}  // namespace ostrel::platform
