#include "standin/Packages.h"

#include "bson/BSONObjBuilder.h"
#include "net/Packing.h"

namespace standin {

net::PackageBuffer packResponse(std::int64_t sequence, int status, const bson::BSONObj& params, int compression) {
    net::PackageBuffer package;
    net::packPackage(bson::BSONObjBuilder().append("status", status).append("params", params).done(), package, sequence,
                     net::PackageType::kRpc, compression);
    return package;
}

net::PackageBuffer packPush(std::string_view name, const bson::BSONObj& params) {
    net::PackageBuffer package;
    net::packPackage(bson::BSONObjBuilder().append("method", name).append("params", params).done(), package, 0,
                     net::PackageType::kPush, net::Compression::kNone);
    return package;
}

} // namespace standin
