#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace utils {

using Sha1Digest = std::array<std::uint8_t, 20>;

/// Throws std::runtime_error when OpenSSL has been set up without SHA-1.
Sha1Digest sha1Digest(std::string_view bytes);

/// The 40 lower-case hexadecimal digits of a digest.
std::string toHexLower(const Sha1Digest& digest);

/// RFC 4648 base64, padded and on one line.
std::string base64Encode(std::string_view bytes);

} // namespace utils
