#pragma once

#include "bson/BSONObj.h"

#include <cstdint>
#include <functional>
#include <string_view>

// These run on the client's strand and must not block. Their arguments point into the received package: keep a copy
// (`getOwned`) of whatever is needed after the call.

namespace net {

/// The outcome of a call. `error` is empty on success, `result` on failure; `first` is false from the second outcome of
/// a persistent call on.
using RPCCallback = std::function<void(const bson::BSONObj& result, const bson::BSONObj& error, bool first)>;

using PushHandler = std::function<void(std::string_view method, const bson::BSONObj& params)>;

/// Receives the packages whose type the runtime does not know.
using RawHandler = std::function<void(std::uint16_t type, const bson::BSONObj& body)>;

} // namespace net
