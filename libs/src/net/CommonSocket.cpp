#include "net/Sockets.h"
#include "net/TSocket.h"

#include <boost/asio/connect.hpp>

namespace net {
namespace {

class CommonSocket final : public TSocket<TcpSocket> {
public:
    explicit CommonSocket(const StrandPtr& strand) : TSocket(strand), m_resolver(strand->executor().asio) {}

    TcpSocket& lowestLayer() override { return m_stream; }

    void close(ErrorCode& error) override {
        m_closed = true;
        m_resolver.cancel();
        TSocket::close(error);
    }

    void connect(const ProxySettings& proxy, const std::string& host, std::uint16_t port, ErrorCode& error) override {
        connectTcp(proxy, host, port, error);
    }

private:
    void asyncConnectDirectly(const std::string& host, std::uint16_t port, const ConnectHandler& handler) override {
        m_resolver.async_resolve(
            Tcp::v4(), host, std::to_string(port),
            [this, self = shared_from_this(), handler](ErrorCode error, const TcpResolver::results_type& addresses) {
                // A look-up that is under way cannot be cancelled, and connecting would open the socket again.
                onResolved(m_closed ? boost::asio::error::operation_aborted : error, addresses, handler);
            });
    }

    void onResolved(ErrorCode error, const TcpResolver::results_type& addresses, const ConnectHandler& handler) {
        if (error) {
            handler(error);
            return;
        }
        boost::asio::async_connect(m_stream, addresses,
                                   [this, self = shared_from_this(), handler](ErrorCode outcome, const Tcp::endpoint&) {
                                       if (!outcome) {
                                           enlistConnected();
                                       }
                                       onTcpConnected(outcome, handler);
                                   });
    }

    void onTcpConnected(ErrorCode error, const ConnectHandler& handler) override { handler(error); }

    TcpResolver m_resolver;
    bool m_closed = false;
};

} // namespace

std::shared_ptr<NetSocket> makeCommonSocket(const StrandPtr& strand) {
    return std::make_shared<CommonSocket>(strand);
}

} // namespace net
