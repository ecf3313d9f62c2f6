/*
 * Hashes bytes with SHA-1 through OpenSSL and writes bytes as hexadecimal or base64 text.
 */
#include "utils/Encoding.h"

#include "utils/InOpenSsl.h"

#include <stdexcept>

#include <openssl/evp.h>

namespace utils {

Sha1Digest sha1Digest(std::string_view bytes) {
    Sha1Digest digest{};
    const InOpenSsl inside;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), nullptr, EVP_sha1(), nullptr) != 1) {
        throw std::runtime_error("SHA-1 is not available");
    }
    return digest;
}

std::string toHexLower(const Sha1Digest& digest) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        // The high half of the byte comes first: 0xA7 is 167, and 167 / 16 = 10 gives "a", 167 %
        // 16 = 7 gives "7".
        text += kDigits[byte / kDigits.size()];
        text += kDigits[byte % kDigits.size()];
    }
    return text;
}

// Each started group of three bytes takes four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
std::string base64Encode(std::string_view bytes) {
    // OpenSSL also writes a terminator, which lands on the string's own.
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
    return text;
}

} // namespace utils
