#include "net/Sockets.h"
#include "net/TSocket.h"

#include <iterator>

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
        tryFrom(addresses, addresses.begin(), boost::asio::error::not_found, handler);
    }

    /// Tries the addresses from `next` on in turn, each on a socket of its own, until one takes the connection; the
    /// handler gets the outcome of the last attempt. A close in between ends the attempts.
    void tryFrom(const TcpResolver::results_type& addresses, const TcpResolver::results_type::const_iterator& next,
                 ErrorCode lastError, const ConnectHandler& handler) {
        if (m_closed) {
            handler(boost::asio::error::operation_aborted);
            return;
        }
        if (next == addresses.end()) {
            handler(lastError);
            return;
        }
        ErrorCode opened;
        descriptors::open(m_stream, opened);
        if (opened) {
            tryFrom(addresses, std::next(next), opened, handler);
            return;
        }
        m_stream.async_connect(next->endpoint(),
                               [this, self = shared_from_this(), addresses, next, handler](ErrorCode outcome) {
                                   if (!outcome) {
                                       onTcpConnected(outcome, handler);
                                       return;
                                   }
                                   tryFrom(addresses, std::next(next), outcome, handler);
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
