#pragma once

#include "bson/BSONObj.h"
#include "bson/BufBuilder.h"
#include "net/NetError.h"

#include <string_view>

// The documents that the RPC layer exchanges; docs/protocol.md describes them.

namespace net {

/// {"params": params, "func": method}, written into `buffer`, which must be empty and holds the bytes from then on.
bson::BSONObj makeRequestBody(std::string_view method, const bson::BSONObj& params, bson::BufBuilder& buffer);

/// What a buffer for that body needs at once, so that it never has to grow.
std::size_t requestBodyCapacity(std::string_view method, const bson::BSONObj& params);

/// {"status": 1, "params": error} if there is an error, else {"status": 0, "params": result}
bson::BSONObj makeResponseBody(const bson::BSONObj& error, const bson::BSONObj& result);

/// What a caller gets for a connection that failed or was lost: {"error": text, "isNetError": true}
/// @{
bson::BSONObj makeNetErrorBson(ErrorCode error);
bson::BSONObj makeNetErrorBson(std::string_view text);
/// @}

} // namespace net
