#pragma once

#include <cstdint>
#include <vector>

namespace net {

inline constexpr int kPackageHeaderSize = 12;
inline constexpr std::uint32_t kMaxPackageSize = 512 * 1024 * 1024;

/// One outgoing package: the header at offset 0, the body behind it.
using PackageBuffer = std::vector<char>;

/// Any other type is a raw package.
struct PackageType {
    static constexpr std::uint16_t kHeartbeat = 1;
    static constexpr std::uint16_t kRpc = 3;
    static constexpr std::uint16_t kPush = 4;
    static constexpr std::uint16_t kHeartbeatAnswer = 8;
};

/// A sticky method also asks the receiver to use it for all that it sends on the connection from then on.
struct Compression {
    static constexpr int kNone = 0;
    static constexpr int kZlib = 1;
    static constexpr int kZlibSticky = 2;
    static constexpr int kLzma = 3;
    static constexpr int kLzmaSticky = 4;
    /// The bits that a method has in the header.
    static constexpr int kMask = 0x7;

    static constexpr bool isZlib(int method) { return method == kZlib || method == kZlibSticky; }
    static constexpr bool isLzma(int method) { return method == kLzma || method == kLzmaSticky; }
    static constexpr bool isCompressed(int method) { return isZlib(method) || isLzma(method); }
    static constexpr bool isSticky(int method) { return method == kZlibSticky || method == kLzmaSticky; }
};

/// The twelve bytes in front of every body; docs/protocol.md has their layout.
struct PackageHeader {
    std::uint32_t totalLength = kPackageHeaderSize; ///< header included
    std::int64_t sequence = 0;                      ///< its low 36 bits travel
    std::uint16_t type = 0;
    int compression = Compression::kNone;
    int reserved = 0;  ///< 4 bits
    int reserved2 = 0; ///< 2 bits
    int reserved3 = 0; ///< 3 bits

    friend bool operator==(const PackageHeader&, const PackageHeader&) = default;
};

/// Writes the header at the start of the package, which grows if it is too short. Returns the offset of the body.
int encodePackageHeader(const PackageHeader& header, PackageBuffer& package);

/// Reads the twelve bytes at `offset`. Returns the offset of the body.
int decodePackageHeader(const char* bytes, int offset, PackageHeader& header);

} // namespace net
