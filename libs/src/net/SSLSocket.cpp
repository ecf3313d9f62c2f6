#include "net/NetError.h"
#include "net/Sockets.h"
#include "net/StrandExecutor.h"
#include "net/TSocket.h"

#include <chrono>
#include <memory>

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

namespace net {
namespace {

namespace ssl = boost::asio::ssl;

using Clock = std::chrono::steady_clock;
using DeadlineTimer = boost::asio::basic_waitable_timer<Clock, boost::asio::wait_traits<Clock>, AsioStrand>;

class SSLSocket final : public TSocket<ssl::stream<TcpSocket>> {
public:
    /// The stream takes a reference of its own on OpenSSL's context, so `context` need not outlive it.
    SSLSocket(const StrandPtr& strand, ssl::context& context, std::chrono::milliseconds handshakeLimit)
        : TSocket(strand, context), m_handshakeLimit(handshakeLimit) {}

    void verifyPeer(VerifyCallback verify) {
        m_stream.set_verify_mode(ssl::verify_peer);
        m_stream.set_verify_callback([verify](bool preverified, ssl::verify_context& chain) {
            return verify(preverified, chain.native_handle());
        });
    }

    TcpSocket& lowestLayer() override { return m_stream.next_layer(); }

    void connect(const ProxySettings& proxy, const std::string& host, std::uint16_t port, ErrorCode& error) override {
        connectTcp(proxy, host, port, error);
        if (!error) {
            m_stream.handshake(ssl::stream_base::client, error);
        }
    }

private:
    /// Looks no name up: the host must be written as an IPv4 address.
    void asyncConnectDirectly(const std::string& host, std::uint16_t port, const ConnectHandler& handler) override {
        ErrorCode invalid;
        const boost::asio::ip::address_v4 address = boost::asio::ip::make_address_v4(host, invalid);
        if (invalid) {
            handler(ENetError::NotIpv4Address);
            return;
        }
        ErrorCode opened;
        descriptors::open(lowestLayer(), opened);
        if (opened) {
            handler(opened);
            return;
        }
        lowestLayer().async_connect({address, port}, [this, self = shared_from_this(), handler](ErrorCode error) {
            onTcpConnected(error, handler);
        });
    }

    /// A server that takes the connection and then says nothing, or stops halfway, would otherwise keep the connect
    /// pending for ever: no report, and so no reconnect. Timer and handshake both complete on the strand, and whichever
    /// of the two runs first there decides.
    void onTcpConnected(ErrorCode error, const ConnectHandler& handler) override {
        if (error) {
            handler(error);
            return;
        }
        const auto deadline = std::make_shared<DeadlineTimer>(m_strand->executor().asio, m_handshakeLimit);
        deadline->async_wait([this, self = shared_from_this()](ErrorCode waited) {
            // The expiry may already have been queued when the handshake completed, too late to be cancelled.
            if (!waited && !m_handshakeDone) {
                // Closed rather than cancelled, so that a read the handshake has yet to start fails too.
                m_handshakeExpired = true;
                ErrorCode ignored;
                close(ignored);
            }
        });
        m_stream.async_handshake(ssl::stream_base::client,
                                 [this, self = shared_from_this(), handler, deadline](ErrorCode outcome) {
                                     m_handshakeDone = true;
                                     deadline->cancel();
                                     // The last bytes may have been read or written before the expiry closed the
                                     // socket, in which case OpenSSL reports success on a connection that is gone.
                                     if (m_handshakeExpired) {
                                         outcome = ENetError::TlsHandshakeTimedOut;
                                     }
                                     if (outcome) {
                                         ErrorCode ignored;
                                         close(ignored);
                                     }
                                     handler(outcome);
                                 });
    }

    const std::chrono::milliseconds m_handshakeLimit;
    bool m_handshakeExpired = false; ///< on the strand only
    bool m_handshakeDone = false;    ///< on the strand only
};

void loadAuthorities(ssl::context& context, const std::string& path) {
    ERR_clear_error();
    if (SSL_CTX_load_verify_file(context.native_handle(), path.c_str()) == 1) {
        return;
    }
    // OpenSSL passes the system's errors on in a form of its own, for which Asio has no text.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    const ErrorCode error = ERR_SYSTEM_ERROR(code)
                                ? ErrorCode(ERR_GET_REASON(code), boost::system::system_category())
                                : ErrorCode(static_cast<int>(code), boost::asio::error::get_ssl_category());
    throw boost::system::system_error(error, "Cannot load the certificate authority file '" + path + "'");
}

} // namespace

std::shared_ptr<NetSocket> makeSSLSocket(const StrandPtr& strand, const std::string& caPath, VerifyCallback verify,
                                         std::chrono::milliseconds handshakeLimit) {
    ssl::context context(ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
    loadAuthorities(context, caPath);
    auto socket = std::make_shared<SSLSocket>(strand, context, handshakeLimit);
    socket->verifyPeer(verify);
    return socket;
}

} // namespace net
