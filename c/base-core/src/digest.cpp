/*
 * Hashes a byte span in one OpenSSL call and writes the 32-byte result as hexadecimal text.
 */
#include "base/digest.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace base {

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // EVP_Digest fails only when the library cannot allocate its context.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
            1 ||
        length != 32) {
        // Ends the process, so no caller ever receives a wrong digest.
        std::fputs("SHA-256 digest failed\n", stderr);
        std::abort();
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(64, '0');
    for (unsigned int i = 0; i < 32; ++i) {
        // High half first: 0xA3 becomes "a3".
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    return text;
}

}  // namespace base
