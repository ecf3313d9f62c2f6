#pragma once

#include "bson/BSONObj.h"

#include <cstdint>
#include <functional>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace net {

class RPCConnection;

/// Answers the requests that a server sends to its client.
class RPCRequestProcessor {
public:
    virtual ~RPCRequestProcessor() = default;

    /// Answers with what the function's handler returns or throws, or with "no handler found". An empty result is not
    /// answered, and neither is a request for an unknown function that has the sequence number 0.
    virtual void serve(std::string_view function, const bson::BSONObj& params, std::int64_t sequence,
                       RPCConnection& connection);

protected:
    using Handler = std::function<bson::BSONObj(const bson::BSONObj& params, std::int64_t sequence, RPCConnection&)>;

    /// For a derived class to fill, under an exclusive lock. The library itself offers a server no function.
    std::map<std::string, Handler, std::less<>> m_requestHandlers;
    std::shared_mutex m_requestHandlersMutex;
};

} // namespace net
