#pragma once

// The two kinds of package that a server sends.

#include "bson/BSONObj.h"
#include "net/PackageHeader.h"

#include <cstdint>
#include <string_view>

namespace standin {

net::PackageBuffer packResponse(std::int64_t sequence, int status, const bson::BSONObj& params,
                                int compression = net::Compression::kNone);

net::PackageBuffer packPush(std::string_view name, const bson::BSONObj& params);

} // namespace standin
