#include "standin/Packages.h"

#include "bson/BSONObjBuilder.h"
#include "net/Packing.h"

#include <zlib.h>

namespace standin {
namespace {

/// Small answers go out through a deflater of the fastest level with a small window and hash table. Resetting one with
/// the default table clears 64 KiB, a large part of all that the stand-in does for a small answer, and the stand-in
/// must not be what limits a client. Any inflater reads what it writes.
constexpr int kLightBodySize = 4096;
constexpr int kLevel = 1;
constexpr int kWindowBits = 9;
constexpr int kMemoryLevel = 1;

/// False if zlib fails.
bool deflateLightly(const bson::BSONObj& body, net::PackageBuffer& package) {
    struct Deflater {
        Deflater() { deflateInit2(&stream, kLevel, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY); }
        ~Deflater() { deflateEnd(&stream); }
        Deflater(const Deflater&) = delete;
        Deflater& operator=(const Deflater&) = delete;

        z_stream stream{};
    };
    // Answers may be packed on any thread.
    thread_local Deflater deflater;
    z_stream& stream = deflater.stream;
    if (stream.state == nullptr || deflateReset(&stream) != Z_OK) {
        return false;
    }
    const auto size = static_cast<uLong>(body.objsize());
    package.resize(net::kPackageHeaderSize + deflateBound(&stream, size));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.objdata()));
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = reinterpret_cast<Bytef*>(&package[net::kPackageHeaderSize]);
    stream.avail_out = static_cast<uInt>(package.size() - net::kPackageHeaderSize);
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        return false;
    }
    package.resize(net::kPackageHeaderSize + stream.total_out);
    return true;
}

} // namespace

net::PackageBuffer packResponse(std::int64_t sequence, int status, const bson::BSONObj& params, int compression) {
    const bson::BSONObj body = bson::BSONObjBuilder().append("status", status).append("params", params).obj();
    net::PackageBuffer package;
    if (net::Compression::isZlib(compression) && body.objsize() <= kLightBodySize && deflateLightly(body, package)) {
        net::encodePackageHeader({.totalLength = static_cast<std::uint32_t>(package.size()),
                                  .sequence = sequence,
                                  .type = net::PackageType::kRpc,
                                  .compression = compression},
                                 package);
    } else {
        net::packPackage(body, package, sequence, net::PackageType::kRpc, compression);
    }
    return package;
}

net::PackageBuffer packPush(std::string_view name, const bson::BSONObj& params) {
    net::PackageBuffer package;
    net::packPackage(bson::BSONObjBuilder().append("method", name).append("params", params).done(), package, 0,
                     net::PackageType::kPush, net::Compression::kNone);
    return package;
}

} // namespace standin
