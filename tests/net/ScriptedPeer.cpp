/*
 * Plays the other end of a connection with plain sockets and OpenSSL, using its own header code so
 * that tests don't check the runtime against itself. `Port` reserves a loopback port and accepts
 * callers, each of which becomes a `Peer` that reads and writes exact bytes, over TLS after
 * `startTls`. Failed steps mostly throw through `require`, and waits are limited by `kPatience`,
 * so a stuck test ends with an error.
 */
#include "net/ScriptedPeer.h"

#include "bson/Validate.h"
#include "net/Mailbox.h"
#include "support/Bytes.h"
#include "utils/Compression.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net::test {
namespace {

// Copied to and from the wire as it lies in memory: 4 + 4 + 2 + 2 bytes leave no padding, 12 in
// all. Fields are in network byte order, so they need converting at both ends.
struct WireHeader {
    std::uint32_t length;
    std::uint32_t sequence;
    std::uint16_t type;
    std::uint16_t flags;
};

// Reports `errno` as it stands, so it has to come directly after the call it checks.
void require(bool succeeded, const char* step) {
    if (!succeeded) {
        throw std::system_error(errno, std::generic_category(), std::string("scripted peer: ") + step);
    }
}

// A template because the kernel wants the exact size of each option's type, be it `int`, `timeval`
// or `linger`.
template <class Value>
void setOption(int socket, int level, int name, Value value) {
    require(::setsockopt(socket, level, name, &value, sizeof value) == 0, "setsockopt");
}

sockaddr_in loopback(std::uint16_t port) {
    return {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
}

/// OpenSSL writes without MSG_NOSIGNAL. Only the peer's thread is shielded, so the runtime's writes stay on trial.
void blockSigpipeOnThisThread() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// The BIO reads the string in place, so `text` must outlive it. The -1 means up to the terminating
// zero, which fits PEM text.
std::shared_ptr<BIO> memoryOf(const std::string& text) {
    return {BIO_new_mem_buf(text.c_str(), -1), BIO_free};
}

} // namespace

// The length includes the header: the body "first" gives 17.
std::string package(int type, std::uint32_t sequence, std::string_view body, int flags) {
    const WireHeader header{htonl(sizeof(WireHeader) + body.size()), htonl(sequence), htons(type), htons(flags)};
    return std::string(reinterpret_cast<const char*>(&header), sizeof header).append(body);
}

std::string response(std::uint32_t sequence, const bson::BSONObj& params, int status) {
    return package(kRpc, sequence, support::doc({{"status", status}, {"params", params}}).bytes());
}

std::string push(const std::string& method, const bson::BSONObj& params) {
    return package(kPush, 0, support::doc({{"method", method}, {"params", params}}).bytes());
}

bson::BSONObj Package::document() const {
    std::vector<char> plain(body.begin(), body.end());
    if (flags != 0) {
        // Flags 1 and 2 mean zlib, higher ones LZMA. The whole field is compared, so it must hold
        // nothing but the method.
        require(flags <= 2 ? utils::uncompressPacketZlib(body, plain) : utils::uncompressPacketLzma(body, plain),
                "uncompress");
    }
    // `plain` is local, so the document needs its own copy before returning.
    return bson::validate({plain.data(), plain.size()}).getOwned();
}

Descriptor::~Descriptor() {
    if (m_number >= 0) {
        ::close(m_number);
    }
}

Peer::Peer(Descriptor socket) : m_socket(std::move(socket)) {
    // Turns a peer that would hang into a failed read or write after 20 seconds.
    const timeval patience{.tv_sec = kPatience.count(), .tv_usec = 0};
    setOption(m_socket, SOL_SOCKET, SO_RCVTIMEO, patience);
    setOption(m_socket, SOL_SOCKET, SO_SNDTIMEO, patience);
    // Without this the kernel could merge the single bytes of `trickle` into larger segments.
    setOption(m_socket, IPPROTO_TCP, TCP_NODELAY, 1);
}

bool Peer::startTls(const standin::Certificates& certificates) {
    blockSigpipeOnThisThread();
    const std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    const std::shared_ptr<X509> certificate(
        PEM_read_bio_X509(memoryOf(certificates.server).get(), nullptr, nullptr, nullptr), X509_free);
    const std::shared_ptr<EVP_PKEY> key(
        PEM_read_bio_PrivateKey(memoryOf(certificates.serverKey).get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    require(SSL_CTX_use_certificate(context.get(), certificate.get()) == 1 &&
                SSL_CTX_use_PrivateKey(context.get(), key.get()) == 1,
            "load the certificate");
    // The session keeps its own reference to the context, so the local one may go. `SSL_set_fd`
    // leaves the descriptor with `m_socket`, which still closes it.
    m_tls.reset(SSL_new(context.get()), SSL_free);
    SSL_set_fd(m_tls.get(), m_socket);
    // A failed handshake is returned and not thrown, so tests can expect one.
    return SSL_accept(m_tls.get()) == 1;
}

long Peer::readSome(char* to, std::size_t count) {
    return m_tls ? SSL_read(m_tls.get(), to, static_cast<int>(count)) : ::recv(m_socket, to, count, 0);
}

// Returns exactly `count` bytes, across as many reads as it takes. An end of stream before that
// throws.
std::string Peer::read(std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t got = 0; got < count;) {
        const long more = readSome(&bytes[got], count - got);
        require(more > 0, "read");
        got += more;
    }
    return bytes;
}

Package Peer::readPackage() {
    WireHeader header;
    std::memcpy(&header, read(sizeof header).data(), sizeof header);
    return {ntohl(header.sequence), ntohs(header.type), ntohs(header.flags),
            read(ntohl(header.length) - sizeof header)};
}

void Peer::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error instead of a signal that kills the process.
        const long sent = m_tls ? SSL_write(m_tls.get(), bytes.data(), static_cast<int>(bytes.size()))
                                : ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        require(sent > 0, "write");
        bytes.remove_prefix(sent);
    }
}

void Peer::trickle(std::string_view bytes, std::chrono::milliseconds pause) {
    for (const char& byte : bytes) {
        write({&byte, 1});
        std::this_thread::sleep_for(pause);
    }
}

// Reads the raw socket even under TLS, as only the end matters and the data is dropped. An orderly
// close gives 0 and a reset ECONNRESET; if 20 seconds pass in silence, the result is false.
bool Peer::seesClose() {
    std::array<char, 4096> dropped;
    long count = 0;
    do {
        count = ::recv(m_socket, dropped.data(), dropped.size(), 0);
    } while (count > 0);
    return count == 0 || errno == ECONNRESET;
}

void Peer::close() {
    // Frees the session without a TLS shutdown, so the other side sees just the end of the TCP
    // stream.
    m_tls.reset();
    m_socket = Descriptor();
}

void Peer::reset() {
    // Lingering for zero seconds makes the close send a reset and discard unsent data.
    setOption(m_socket, SOL_SOCKET, SO_LINGER, linger{.l_onoff = 1, .l_linger = 0});
    close();
}

Port::Port() : m_socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Port 0 lets the kernel pick a free one, which `getsockname` then reads back.
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    require(::bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) == 0, "bind");
    require(::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) == 0, "getsockname");
    m_number = ntohs(address.sin_port);
    // Lets a proxy listen on the port while this socket keeps other tests away from it.
    setOption(m_socket, SOL_SOCKET, SO_REUSEADDR, 1);
}

void Port::listen() {
    require(::listen(m_socket, SOMAXCONN) == 0, "listen");
}

Peer Port::accept() {
    // `accept4` alone could block for ever.
    require(hasCaller(kPatience), "wait for a client");
    // Close-on-exec keeps the connection out of child processes such as the proxies.
    return Peer(Descriptor(::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC)));
}

// Only looks: the caller stays in the queue for `accept`.
bool Port::hasCaller(std::chrono::milliseconds within) const {
    pollfd watched{.fd = m_socket, .events = POLLIN, .revents = 0};
    return ::poll(&watched, 1, static_cast<int>(within.count())) > 0;
}

// Makes a real connection and closes it at once, so the listener sees one short-lived caller per
// probe.
bool Port::isListening() const {
    const Descriptor probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = loopback(m_number);
    return ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

} // namespace net::test
