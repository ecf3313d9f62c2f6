#include "net/Packing.h"

#include "net/ParamBuilder.h"
#include "net/RPCEngine.h"
#include "net/TrafficWatch.h"
#include "utils/Compression.h"

#include <algorithm>
#include <stdexcept>

namespace net {
namespace {

constexpr int kHeartbeatSize = 16;

void recordCompression(std::size_t bodySize, std::size_t packageSize) {
    constexpr std::size_t kPercent = 100;
    const std::size_t rate = packageSize * kPercent / bodySize;
    RPCEngine::instance()->getTrafficWatch()->record({{"pack_in", static_cast<double>(bodySize)},
                                                      {"pack_out", static_cast<double>(packageSize)},
                                                      {"pack_rate", static_cast<double>(rate)}});
}

/// The body that a builder has written twelve bytes into the package.
bson::BSONObj builtBody(PackageBuffer& package) {
    if (package.size() < kPackageHeaderSize + bson::BSONObj::kEmptySize) {
        throw std::logic_error("no body was built in the package buffer");
    }
    return bson::BSONObj(&package[kPackageHeaderSize]);
}

} // namespace

void packPackage(const bson::BSONObj& body, PackageBuffer& package, std::int64_t sequence, std::uint16_t type,
                 int compression) {
    PackageHeader header{.sequence = sequence, .type = type, .compression = compression & Compression::kMask};
    if (Compression::isCompressed(header.compression)) {
        const bool compressed = Compression::isZlib(header.compression)
                                    ? utils::compressPacketZlib(body.bytes(), package, kPackageHeaderSize)
                                    : utils::compressPacketLzma(body.bytes(), package, kPackageHeaderSize);
        if (!compressed) {
            header.compression = Compression::kNone;
        }
    } else {
        package.resize(kPackageHeaderSize + body.objsize());
        std::copy_n(body.objdata(), body.objsize(), &package[kPackageHeaderSize]);
    }
    header.totalLength = static_cast<std::uint32_t>(package.size());
    encodePackageHeader(header, package);
}

void packRpcPackage(const bson::BSONObj& body, PackageBuffer& package, std::int64_t sequence, int compression) {
    packPackage(body, package, sequence, PackageType::kRpc, compression);
    if (Compression::isCompressed(compression & Compression::kMask)) {
        recordCompression(body.objsize(), package.size());
    }
}

std::span<const char> packRpcPackage(NetPackageAlloc& built, PackageBuffer& spare, std::int64_t sequence,
                                     int compression) {
    PackageBuffer& package = built.package();
    const bson::BSONObj body = builtBody(package);
    if (Compression::isCompressed(compression & Compression::kMask)) {
        packRpcPackage(body, spare, sequence, compression);
        return spare;
    }
    const std::size_t length = kPackageHeaderSize + body.objsize();
    encodePackageHeader({.totalLength = static_cast<std::uint32_t>(length),
                         .sequence = sequence,
                         .type = PackageType::kRpc,
                         .compression = compression & Compression::kMask},
                        package);
    return std::span(package).first(length);
}

PackageBuffer& finishPackage(NetPackageAlloc& allocator, std::int32_t sequence, std::uint16_t type, int compression,
                             int& length) {
    PackageBuffer& package = allocator.package();
    const bson::BSONObj body = builtBody(package);
    if (Compression::isCompressed(compression & Compression::kMask)) {
        packPackage(body.getOwned(), package, sequence, type, compression);
        length = static_cast<int>(package.size());
    } else {
        length = kPackageHeaderSize + body.objsize();
        encodePackageHeader({.totalLength = static_cast<std::uint32_t>(length),
                             .sequence = sequence,
                             .type = type,
                             .compression = compression},
                            package);
    }
    return package;
}

PackageBuffer makeHeartbeatPackage(std::uint16_t type) {
    PackageBuffer package(kHeartbeatSize);
    encodePackageHeader({.totalLength = kHeartbeatSize, .type = type}, package);
    return package;
}

} // namespace net
