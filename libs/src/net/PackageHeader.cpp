#include "net/PackageHeader.h"

#include "net/BigEndian.h"

namespace net {
namespace {

constexpr int kLengthOffset = 0;
constexpr int kSequenceOffset = 4;
constexpr int kTypeOffset = 8;
constexpr int kFlagsOffset = 10;

/// One field of the flags word.
struct FlagBits {
    int shift;
    int mask;

    constexpr int pack(std::int64_t value) const { return static_cast<int>(value & mask) << shift; }
    constexpr int unpack(int flags) const { return flags >> shift & mask; }
};

constexpr FlagBits kReserved{.shift = 12, .mask = 0xF};
constexpr FlagBits kSequenceHigh{.shift = 8, .mask = 0xF};
constexpr FlagBits kReserved2{.shift = 6, .mask = 0x3};
constexpr FlagBits kReserved3{.shift = 3, .mask = 0x7};
constexpr FlagBits kCompression{.shift = 0, .mask = Compression::kMask};

constexpr int kSequenceLowBits = 32;

} // namespace

int encodePackageHeader(const PackageHeader& header, PackageBuffer& package) {
    if (package.size() < kPackageHeaderSize) {
        package.resize(kPackageHeaderSize);
    }
    const int flags = kReserved.pack(header.reserved) | kSequenceHigh.pack(header.sequence >> kSequenceLowBits) |
                      kReserved2.pack(header.reserved2) | kReserved3.pack(header.reserved3) |
                      kCompression.pack(header.compression);
    storeBigEndian(&package[kLengthOffset], header.totalLength);
    storeBigEndian(&package[kSequenceOffset], static_cast<std::uint32_t>(header.sequence));
    storeBigEndian(&package[kTypeOffset], header.type);
    storeBigEndian(&package[kFlagsOffset], static_cast<std::uint16_t>(flags));
    return kPackageHeaderSize;
}

int decodePackageHeader(const char* bytes, int offset, PackageHeader& header) {
    const char* const at = bytes + offset;
    const int flags = loadBigEndian<std::uint16_t>(at + kFlagsOffset);
    header = {
        .totalLength = loadBigEndian<std::uint32_t>(at + kLengthOffset),
        .sequence = std::int64_t{kSequenceHigh.unpack(flags)} << kSequenceLowBits |
                    loadBigEndian<std::uint32_t>(at + kSequenceOffset),
        .type = loadBigEndian<std::uint16_t>(at + kTypeOffset),
        .compression = kCompression.unpack(flags),
        .reserved = kReserved.unpack(flags),
        .reserved2 = kReserved2.unpack(flags),
        .reserved3 = kReserved3.unpack(flags),
    };
    return offset + kPackageHeaderSize;
}

} // namespace net
