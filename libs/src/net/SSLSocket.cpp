#include "net/InOpenSslExecutor.h"
#include "net/NetError.h"
#include "net/Sockets.h"
#include "net/StrandExecutor.h"
#include "net/TSocket.h"
#include "utils/File.h"
#include "utils/ForkSafeMutex.h"
#include "utils/InOpenSsl.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace net {
namespace {

namespace ssl = boost::asio::ssl;

using Clock = std::chrono::steady_clock;
using DeadlineTimer = boost::asio::basic_waitable_timer<Clock, boost::asio::wait_traits<Clock>, AsioStrand>;

class SSLSocket final : public TSocket<TlsStream<TcpSocket>> {
public:
    /// The stream takes a reference of its own on OpenSSL's context, so `context` need not outlive it. Inside OpenSSL.
    SSLSocket(const StrandPtr& strand, ssl::context& context, std::chrono::milliseconds handshakeLimit)
        : TSocket(strand, context), m_handshakeLimit(handshakeLimit) {}

    /// Inside OpenSSL.
    void verifyPeer(VerifyCallback verify) {
        m_stream.set_verify_mode(ssl::verify_peer);
        m_stream.set_verify_callback([this, verify](bool preverified, ssl::verify_context& chain) {
            return verify(preverified, chain.native_handle(), m_verifyReport);
        });
    }

    TcpSocket& lowestLayer() override { return m_stream.next_layer().socket(); }

    void connect(const ProxySettings& proxy, const std::string& host, std::uint16_t port, ErrorCode& error) override {
        connectTcp(proxy, host, port, error);
        if (!error) {
            {
                const utils::InOpenSsl inside;
                m_stream.handshake(ssl::stream_base::client, error);
            }
            reportVerification();
        }
    }

    void asyncReadSome(std::span<char> buffer, TransferHandler handler) override {
        const utils::InOpenSsl inside;
        m_stream.async_read_some(boost::asio::buffer(buffer.data(), buffer.size()),
                                 outOfOpenSsl(m_strand->executor().asio, std::move(handler)));
    }

    void asyncWrite(std::string_view bytes, TransferHandler handler) override {
        const utils::InOpenSsl inside;
        boost::asio::async_write(m_stream, boost::asio::buffer(bytes),
                                 outOfOpenSsl(m_strand->executor().asio, std::move(handler)));
    }

    std::size_t write(std::string_view bytes) override {
        const utils::InOpenSsl inside;
        return boost::asio::write(m_stream, boost::asio::buffer(bytes));
    }

    std::size_t readSome(std::span<char> buffer, ErrorCode& error) override {
        const utils::InOpenSsl inside;
        return m_stream.read_some(boost::asio::buffer(buffer.data(), buffer.size()), error);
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
        const utils::InOpenSsl inside;
        m_stream.async_handshake(ssl::stream_base::client,
                                 outOfOpenSsl(m_strand->executor().asio,
                                              [this, self = shared_from_this(), handler, deadline](ErrorCode outcome) {
                                                  m_handshakeDone = true;
                                                  deadline->cancel();
                                                  reportVerification();
                                                  // The last bytes may have been read or written before the expiry
                                                  // closed the socket, in which case OpenSSL reports success on a
                                                  // connection that is gone.
                                                  if (m_handshakeExpired) {
                                                      outcome = ENetError::TlsHandshakeTimedOut;
                                                  }
                                                  if (outcome) {
                                                      ErrorCode ignored;
                                                      close(ignored);
                                                  }
                                                  handler(outcome);
                                              }));
    }

    /// What the verification had to say, written once the handshake is out of OpenSSL: the standard error stream may
    /// be slow to take it.
    void reportVerification() {
        if (!m_verifyReport.empty()) {
            std::fputs(m_verifyReport.c_str(), stderr);
            m_verifyReport.clear();
        }
    }

    const std::chrono::milliseconds m_handshakeLimit;
    bool m_handshakeExpired = false; ///< on the strand only
    bool m_handshakeDone = false;    ///< on the strand only
    std::string m_verifyReport;      ///< during the handshake only
};

/// OpenSSL passes the system's errors on in a form of its own, for which Asio has no text.
[[noreturn]] void throwAuthorityError(const std::string& path) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    const ErrorCode error = ERR_SYSTEM_ERROR(code)
                                ? ErrorCode(ERR_GET_REASON(code), boost::system::system_category())
                                : ErrorCode(static_cast<int>(code), boost::asio::error::get_ssl_category());
    throw boost::system::system_error(error, "Cannot load the certificate authority file '" + path + "'");
}

/// The file's bytes, read with the library's own read: OpenSSL would open it without close-on-exec, so that a program
/// spawned meanwhile inherited it.
std::string readAuthorityFile(const std::string& path) {
    std::string bytes;
    if (!utils::readFile(path, bytes)) {
        throw boost::system::system_error(ErrorCode(errno, boost::system::system_category()),
                                          "Cannot load the certificate authority file '" + path + "'");
    }
    return bytes;
}

/// What OpenSSL read from the bytes of an authority file: its certificates and revocation lists.
struct Authorities {
    std::string bytes;
    std::unique_ptr<STACK_OF(X509_INFO), void (*)(STACK_OF(X509_INFO)*)> infos{nullptr, nullptr};
};

/// Taken by the thread that reads an authority file's text into certificates, and by a fork, which waits for that work
/// in memory: a large file takes OpenSSL a few milliseconds for each hundred certificates. Threads that connect at the
/// same time read it one after another, and only the first reads it. Made as the library loads.
utils::ForkSafeMutex& authoritiesLock() {
    static auto* const lock = new utils::ForkSafeMutex;
    return *lock;
}

[[maybe_unused]] const utils::ForkSafeMutex& authoritiesLockMadeAtLoad = authoritiesLock();

/// The certificates of the last authority file read, for as long as the next connect finds the same bytes in it.
std::shared_ptr<const Authorities>& lastAuthorities() {
    static auto* const last = new std::shared_ptr<const Authorities>;
    return *last;
}

/// The certificates and revocation lists of the PEM text, as OpenSSL's own loading of a file would read them.
std::shared_ptr<const Authorities> readAuthorities(std::string bytes, const std::string& path) {
    const std::lock_guard lock(authoritiesLock());
    if (const auto& last = lastAuthorities(); last && last->bytes == bytes) {
        return last;
    }
    const utils::InOpenSsl inside(utils::ForkWindow::TlsContext);
    ERR_clear_error();
    using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
    const Bio memory(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())), BIO_free);
    auto read = std::make_shared<Authorities>();
    read->infos = {memory ? PEM_X509_INFO_read_bio(memory.get(), nullptr, nullptr, nullptr) : nullptr,
                   [](STACK_OF(X509_INFO) * infos) {
                       const utils::InOpenSsl freeing;
                       sk_X509_INFO_pop_free(infos, X509_INFO_free);
                   }};
    if (!read->infos) {
        throwAuthorityError(path);
    }
    read->bytes = std::move(bytes);
    lastAuthorities() = read;
    return read;
}

/// Trusts every certificate and revocation list that was read. Inside OpenSSL.
void trust(ssl::context& context, const Authorities& authorities, const std::string& path) {
    X509_STORE* const store = SSL_CTX_get_cert_store(context.native_handle());
    int added = 0;
    for (int i = 0; i < sk_X509_INFO_num(authorities.infos.get()); ++i) {
        const X509_INFO* const info = sk_X509_INFO_value(authorities.infos.get(), i);
        if (info->x509 != nullptr) {
            if (X509_STORE_add_cert(store, info->x509) != 1) {
                throwAuthorityError(path);
            }
            ++added;
        }
        if (info->crl != nullptr) {
            if (X509_STORE_add_crl(store, info->crl) != 1) {
                throwAuthorityError(path);
            }
            ++added;
        }
    }
    if (added == 0) {
        ERR_raise(ERR_LIB_X509, X509_R_NO_CERTIFICATE_OR_CRL_FOUND);
        throwAuthorityError(path);
    }
}

} // namespace

std::shared_ptr<NetSocket> makeSSLSocket(const StrandPtr& strand, const std::string& caPath, VerifyCallback verify,
                                         std::chrono::milliseconds handshakeLimit) {
    // Read before going into OpenSSL, which a fork waits for: the file may be slow to give its bytes, as a FIFO or a
    // hung network file system is.
    const std::shared_ptr<const Authorities> authorities = readAuthorities(readAuthorityFile(caPath), caPath);
    const utils::InOpenSsl inside(utils::ForkWindow::TlsContext);
    ssl::context context(ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
    trust(context, *authorities, caPath);
    auto socket = std::make_shared<SSLSocket>(strand, context, handshakeLimit);
    socket->verifyPeer(verify);
    return socket;
}

} // namespace net
