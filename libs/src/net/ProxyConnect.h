#pragma once

#include "net/NetError.h"
#include "net/Settings.h"
#include "net/TcpSocket.h"

#include <chrono>
#include <cstdint>
#include <string>

// Everything here blocks the calling thread. `target` is the server, as "host:port". `error` is set exactly when the
// result is not `Connected`.

namespace net {

/// How long a proxy has for each of its replies, from the first byte to the last.
inline constexpr std::chrono::milliseconds kProxyReplyLimit = std::chrono::seconds(10);

enum class EProxyResult {
    Connected = 0,
    ProxyFailed = 1,  ///< the proxy could not be reached, or did not let us in
    TargetFailed = 2, ///< the server could not be reached
    TimedOut = 3,
    UnknownType = 4,
};

/// Connects the socket to the target, directly or through the proxy. Of what the proxy sends, exactly its replies are
/// read, so the next byte on the socket is the server's. The socket is opened as `descriptors::open` does, and so must
/// be closed through `descriptors::close`.
EProxyResult connectThroughProxy(const ProxySettings& proxy, const std::string& target, TcpSocket& socket,
                                 ErrorCode& error, std::chrono::milliseconds replyLimit = kProxyReplyLimit);

/// Tries the host's IPv4 addresses in turn.
bool blockingConnect(const std::string& host, std::uint16_t port, TcpSocket& socket, ErrorCode& error);

} // namespace net
