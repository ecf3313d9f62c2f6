#pragma once

#include "bson/BSONObj.h"
#include "net/PackageHeader.h"

#include <cstdint>
#include <span>

// A body that the compressor cannot handle goes out plain, with `Compression::kNone` in its header.

namespace net {

class NetPackageAlloc;

/// Fills `package` with one package of any type.
void packPackage(const bson::BSONObj& body, PackageBuffer& package, std::int64_t sequence, std::uint16_t type,
                 int compression);

/// Fills `package` with a request or a response. What compression saved is counted in the engine's traffic counter.
void packRpcPackage(const bson::BSONObj& body, PackageBuffer& package, std::int64_t sequence, int compression);

/// The same for a body that was built through `built`. Uncompressed, the package is the allocator's buffer, with the
/// header put in front; compressed, it is `spare`. The view lasts as long as both buffers stay untouched.
std::span<const char> packRpcPackage(NetPackageAlloc& built, PackageBuffer& spare, std::int64_t sequence,
                                     int compression);

/// Turns the body that was built through `allocator` into a package, in place, and returns the allocator's buffer. Only
/// its first `length` bytes are the package. Compression overwrites the body, which ends every view of it.
PackageBuffer& finishPackage(NetPackageAlloc& allocator, std::int32_t sequence, std::uint16_t type, int compression,
                             int& length);

/// `type` is `PackageType::kHeartbeat` or `PackageType::kHeartbeatAnswer`.
PackageBuffer makeHeartbeatPackage(std::uint16_t type);

} // namespace net
