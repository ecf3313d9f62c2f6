/*
 * Forwards the socket interface to an Asio stream that runs on the client's strand. A direct
 * connect is only started here, while one through a proxy is made within the call; both go on to
 * `onTcpConnected`, where the derived class finishes the connect and answers the handler.
 */
#pragma once

#include "net/Descriptors.h"
#include "net/NetSocket.h"
#include "net/ProxyConnect.h"

#include <utility>

#include <boost/asio/write.hpp>

namespace net {

/// What plain and TLS sockets have in common.
template <class Stream>
class TSocket : public NetSocket {
public:
    void cancel(ErrorCode& error) override { lowestLayer().cancel(error); }
    void close(ErrorCode& error) override { descriptors::close(m_stream.lowest_layer(), error); }
    void shutdown(TcpSocket::shutdown_type direction, ErrorCode& error) override {
        lowestLayer().shutdown(direction, error);
    }

    // May complete with fewer bytes than the buffer holds. The buffer is not copied and must live
    // until the handler runs.
    void asyncReadSome(std::span<char> buffer, TransferHandler handler) override {
        m_stream.async_read_some(boost::asio::buffer(buffer.data(), buffer.size()), std::move(handler));
    }

    // Completes once all bytes are written or an error occurs. The bytes are not copied, and no
    // other write may start before then.
    void asyncWrite(std::string_view bytes, TransferHandler handler) override {
        boost::asio::async_write(m_stream, boost::asio::buffer(bytes), std::move(handler));
    }

    void asyncConnect(const ProxySettings& proxy, const std::string& host, std::uint16_t port,
                      ConnectHandler handler) override {
        if (!handler) {
            handler = [](ErrorCode) {};
        }
        ErrorCode error;
        try {
            if (proxy.proxyType == ProxySettings::kDirect) {
                asyncConnectDirectly(host, port, handler);
                return;
            }
            connectTcp(proxy, host, port, error);
        } catch (const ErrorCode& thrown) {
            // Exceptions become error codes, so a failed start also reaches the handler by way of
            // `onTcpConnected`.
            error = thrown;
        } catch (...) {
            error = boost::asio::error::operation_aborted;
        }
        onTcpConnected(error, handler);
    }

    // Blocks until everything is written and throws on failure, unlike `readSome`, which reports
    // through `error`.
    std::size_t write(std::string_view bytes) override {
        return boost::asio::write(m_stream, boost::asio::buffer(bytes));
    }

    Tcp::endpoint localEndpoint() override { return lowestLayer().local_endpoint(); }
    Tcp::endpoint remoteEndpoint() override { return lowestLayer().remote_endpoint(); }

    std::size_t readSome(std::span<char> buffer, ErrorCode& error) override {
        return m_stream.read_some(boost::asio::buffer(buffer.data(), buffer.size()), error);
    }

    ~TSocket() override {
        ErrorCode ignored;
        descriptors::close(m_stream.lowest_layer(), ignored);
    }

protected:
    template <class... Arguments>
    explicit TSocket(const StrandPtr& strand, Arguments&... arguments)
        : m_strand(strand), m_stream(strand->executor().asio, arguments...) {}

    /// Starts the TCP connect, which ends in `onTcpConnected`.
    virtual void asyncConnectDirectly(const std::string& host, std::uint16_t port, const ConnectHandler& handler) = 0;

    /// Takes an asynchronous connect from the outcome of its TCP connect to its handler.
    virtual void onTcpConnected(ErrorCode error, const ConnectHandler& handler) = 0;

    // The proxy gets the target as one string: host "db" and port 80 give "db:80".
    void connectTcp(const ProxySettings& proxy, const std::string& host, std::uint16_t port, ErrorCode& error) {
        connectThroughProxy(proxy, host + ':' + std::to_string(port), lowestLayer(), error);
    }

    // Declared before the stream, so it is destroyed after it.
    const StrandPtr m_strand; ///< keeps the loop alive under the stream
    Stream m_stream;
};

} // namespace net
