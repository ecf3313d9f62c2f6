#pragma once

#include "net/NetError.h"
#include "net/Settings.h"
#include "net/TcpSocket.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace net {

/// A byte stream to a server: plain or TLS, direct or through a proxy. It is connected once and holds no lock. It is
/// used on the strand it was made for, and its completions arrive there.
class NetSocket : public std::enable_shared_from_this<NetSocket> {
public:
    using ConnectHandler = std::function<void(ErrorCode)>;
    using TransferHandler = std::function<void(ErrorCode, std::size_t bytes)>;

    virtual void cancel(ErrorCode& error) = 0;
    /// Closes the TCP socket, without a TLS goodbye.
    virtual void close(ErrorCode& error) = 0;
    virtual void shutdown(TcpSocket::shutdown_type direction, ErrorCode& error) = 0;

    /// Reads at least one byte. The handler must keep the buffer and the socket alive.
    virtual void asyncReadSome(std::span<char> buffer, TransferHandler handler) = 0;
    /// Writes all the bytes. The handler must keep them and the socket alive.
    virtual void asyncWrite(std::string_view bytes, TransferHandler handler) = 0;

    /// A proxy's handshake blocks the calling thread, and the handler may run before this returns.
    virtual void asyncConnect(const ProxySettings& proxy, const std::string& host, std::uint16_t port,
                              ConnectHandler handler) = 0;
    /// Blocks. It may be called off the strand, while nothing else uses the socket.
    virtual void connect(const ProxySettings& proxy, const std::string& host, std::uint16_t port, ErrorCode& error) = 0;

    /// These three throw `boost::system::system_error`.
    /// @{
    virtual std::size_t write(std::string_view bytes) = 0;
    virtual Tcp::endpoint localEndpoint() = 0;
    virtual Tcp::endpoint remoteEndpoint() = 0;
    /// @}

    virtual TcpSocket& lowestLayer() = 0;
    virtual std::size_t readSome(std::span<char> buffer, ErrorCode& error) = 0;

    virtual ~NetSocket() = default;
};

} // namespace net
