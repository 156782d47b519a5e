// Digests and random bytes on Windows: CNG (bcrypt.dll), the system's own cryptography.
#include "platform/win32.h"
// windows.h first: bcrypt.h uses its types.
#include <bcrypt.h>

#include <stdexcept>
#include <string>

#include "platform/platform.h"

namespace ostrel::platform {

namespace {

// Feeds `bytes` to a CNG hash in pieces a ULONG can count.
bool hash_into(BCRYPT_HASH_HANDLE hash, std::string_view bytes) {
    constexpr std::size_t STEP = 1u << 30;
    for (std::size_t at = 0; at < bytes.size(); at += STEP) {
        const std::size_t n = bytes.size() - at < STEP ? bytes.size() - at : STEP;
        auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + at));
        if (!BCRYPT_SUCCESS(BCryptHashData(hash, data, static_cast<ULONG>(n), 0))) return false;
    }
    return true;
}

}  // namespace

std::string digest(DigestKind kind, std::string_view bytes) {
    const wchar_t* algorithm = kind == DigestKind::MD5 ? BCRYPT_MD5_ALGORITHM : BCRYPT_SHA256_ALGORITHM;
    BCRYPT_ALG_HANDLE provider = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider, algorithm, nullptr, 0))) {
        throw std::runtime_error("BCryptOpenAlgorithmProvider falhou");
    }
    std::string out;
    bool ok = false;
    DWORD length = 0;
    ULONG got = 0;
    if (BCRYPT_SUCCESS(BCryptGetProperty(provider, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length), sizeof length,
                                         &got, 0))) {
        BCRYPT_HASH_HANDLE hash = nullptr;
        if (BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0))) {
            out.resize(length);
            ok = hash_into(hash, bytes) &&
                 BCRYPT_SUCCESS(BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(out.data()), length, 0));
            BCryptDestroyHash(hash);
        }
    }
    BCryptCloseAlgorithmProvider(provider, 0);
    if (!ok) throw std::runtime_error("BCryptHash falhou");
    return out;
}

void random_bytes(unsigned char* out, std::size_t size) {
    constexpr std::size_t STEP = 1u << 30;
    while (size > 0) {
        const std::size_t n = size < STEP ? size : STEP;
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            throw std::runtime_error("BCryptGenRandom falhou");
        }
        out += n;
        size -= n;
    }
}

}  // namespace ostrel::platform
