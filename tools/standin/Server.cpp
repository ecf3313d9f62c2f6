/*
 * Runs a TLS server on the loopback address, with one thread that accepts clients, unpacks their
 * requests and hands them to a handler as a `Call`. A call holds only a weak reference to its
 * session, so it can be answered later and from another thread; the answer hops to the server's
 * thread and joins the session's queue. A session has at most one write under way, and what
 * gathers meanwhile goes out together. Sessions stay alive through their pending operations and
 * the server's set, which `close` removes them from.
 */
#include "standin/Server.h"

#include "bson/BSONObjBuilder.h"
#include "bson/Validate.h"
#include "net/InOpenSslExecutor.h"
#include "net/Packing.h"
#include "net/RecvBuffer.h"
#include "standin/Packages.h"
#include "utils/Compression.h"
#include "utils/InOpenSsl.h"
#include "utils/PQError.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <pthread.h>
#include <time.h>

namespace standin {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using ErrorCode = boost::system::error_code;

} // namespace

struct Server::State {
    explicit State(std::uint16_t listenPort) : acceptor(loop, {asio::ip::address_v4::loopback(), listenPort}) {}

    void accept();

    Handler handler;
    std::atomic<bool> acknowledgingUnread = false;
    // Declared before the loop and so destroyed after it: handlers still waiting in the loop own
    // sessions whose streams were built on this context.
    asio::ssl::context tls{asio::ssl::context::tls_server};
    asio::io_context loop{1};
    tcp::acceptor acceptor;
    // Port 0 lets the system choose, so the number is read back from the bound socket.
    const std::uint16_t port = acceptor.local_endpoint().port();
    std::thread thread;

    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::shared_ptr<Session>> sessions; ///< changed on the server's thread only, under the mutex
};

/// One client's connection. All but `send` and `hangUp` is for the server's thread.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Server::State& server, tcp::socket socket) : m_server(server), m_stream(std::move(socket), server.tls) {}

    // `m_writing` is true until the handshake ends, so packages sent before then only queue up;
    // `readAndWrite` flushes them.
    void start() {
        ErrorCode ignored;
        m_stream.lowest_layer().set_option(tcp::no_delay(true), ignored);
        const utils::InOpenSsl inside;
        m_stream.async_handshake(
            asio::ssl::stream_base::server,
            net::outOfOpenSsl(m_server.loop.get_executor(), [self = shared_from_this()](ErrorCode error) {
                self->m_writing = false;
                error ? self->close() : self->readAndWrite();
            }));
    }

    // Runs at once when called on the server's thread and is posted there otherwise, so the queue
    // needs no lock. Packages are joined end to end.
    void send(net::PackageBuffer package) {
        asio::dispatch(m_server.loop, [self = shared_from_this(), package = std::move(package)]() mutable {
            if (self->m_queued.empty()) {
                self->m_queued = std::move(package);
            } else {
                self->m_queued.insert(self->m_queued.end(), package.begin(), package.end());
            }
            self->write();
        });
    }

    /// Packs a response the way this client asked for its own: with the sticky method it sent last, if any.
    net::PackageBuffer packResponse(std::int64_t sequence, int status, const bson::BSONObj& params) const {
        return standin::packResponse(sequence, status, params, m_peerCompression.load(std::memory_order_relaxed));
    }

    // Closes only after the queue has been written: `write` does it when it finds nothing left.
    // Requests not yet unpacked are dropped.
    void hangUp() {
        asio::dispatch(m_server.loop, [self = shared_from_this()] {
            self->m_hangingUp = true;
            self->write();
        });
    }

    // May run more than once for a session, since closing the socket makes its pending operations
    // fail and call this again; a second erase finds nothing.
    void close() {
        ErrorCode ignored;
        m_stream.lowest_layer().close(ignored);
        const std::lock_guard lock(m_server.mutex);
        m_server.sessions.erase(shared_from_this());
        m_server.changed.notify_all();
    }

private:
    void readAndWrite() {
        write();
        const utils::InOpenSsl inside;
        m_stream.async_read_some(asio::buffer(m_chunk),
                                 net::outOfOpenSsl(m_server.loop.get_executor(),
                                                   [self = shared_from_this()](ErrorCode error, std::size_t size) {
                                                       error ? self->close() : self->onRead(size);
                                                   }));
    }

    // Answers made while unpacking only queue up, as `m_dispatching` holds back `write`. Three
    // requests in one read that are answered at once thus leave in one write, started by
    // `readAndWrite`.
    void onRead(std::size_t size) {
        m_received.feed({m_chunk.data(), size});
        net::PackageHeader header;
        std::string_view body;
        m_dispatching = true;
        while (!m_hangingUp && m_received.unpack(header, body)) {
            if (header.type == net::PackageType::kHeartbeat) {
                send(net::makeHeartbeatPackage(net::PackageType::kHeartbeatAnswer));
            } else if (header.type == net::PackageType::kRpc) {
                onRequest(header, body);
            }
        }
        m_dispatching = false;
        readAndWrite();
    }

    void onRequest(const net::PackageHeader& header, std::string_view body) {
        Call call;
        call.compression = header.compression;
        call.sequence = header.sequence;
        call.session = weak_from_this();
        try {
            // From the first package with a sticky method on, every response goes out with that method.
            if (net::Compression::isSticky(header.compression)) {
                m_peerCompression.store(header.compression, std::memory_order_relaxed);
            }
            // Checked before the body is inflated or validated, so neither is done and the handler
            // never sees the request.
            if (m_server.acknowledgingUnread.load(std::memory_order_relaxed)) {
                call.reply(bson::BSONObjBuilder().append("id", static_cast<int>(header.sequence)).done());
                return;
            }
            if (net::Compression::isCompressed(header.compression)) {
                net::Compression::isZlib(header.compression) ? utils::uncompressPacketZlib(body, m_inflated)
                                                             : utils::uncompressPacketLzma(body, m_inflated);
                body = {m_inflated.data(), m_inflated.size()};
            }
            const bson::BSONObj request = bson::validate(body);
            call.method = request["func"].string();
            // The body may lie in `m_inflated`, which the next compressed package overwrites, so
            // the envelope must own its bytes for a call answered later.
            call.envelope = request["params"].embeddedObject().getOwned();
            m_server.handler(call);
        } catch (const std::exception& failure) {
            // A malformed body or a throwing handler costs only this request: the client gets an
            // error reply and the connection stays.
            call.fail(utils::makeErrorObj(failure.what()));
        }
    }

    /// Everything that answers one read goes out in one write.
    void write() {
        if (m_writing || m_dispatching) {
            return;
        }
        if (m_queued.empty()) {
            if (m_hangingUp) {
                close();
            }
            return;
        }
        m_writing = true;
        // The bytes being written must not change until completion, so new packages go to the
        // other buffer. Clearing before the swap keeps bytes already sent out of the queue.
        m_inFlight.clear();
        m_inFlight.swap(m_queued);
        const utils::InOpenSsl inside;
        asio::async_write(
            m_stream, asio::buffer(m_inFlight),
            net::outOfOpenSsl(m_server.loop.get_executor(), [self = shared_from_this()](ErrorCode error, std::size_t) {
                self->m_writing = false;
                error ? self->close() : self->write();
            }));
    }

    Server::State& m_server;
    net::TlsStream<tcp::socket> m_stream;
    std::array<char, 64 * 1024> m_chunk{};
    net::RecvBuffer m_received;
    std::vector<char> m_inflated;
    std::vector<char> m_queued;
    std::vector<char> m_inFlight;
    bool m_writing = true; ///< at first, the handshake is
    bool m_dispatching = false;
    bool m_hangingUp = false;
    std::atomic<int> m_peerCompression = net::Compression::kNone; ///< read by calls answered on other threads
};

// Status 0 marks success and 1, in `fail`, an error. Packing runs on the calling thread; if the
// session is gone, the result is dropped.
void Call::reply(const bson::BSONObj& result) const {
    if (const auto live = session.lock()) {
        live->send(live->packResponse(sequence, 0, result));
    }
}

void Call::fail(const bson::BSONObj& error) const {
    if (const auto live = session.lock()) {
        live->send(live->packResponse(sequence, 1, error));
    }
}

void Call::push(std::string_view name, const bson::BSONObj& params) const {
    send(packPush(name, params));
}

void Call::send(net::PackageBuffer package) const {
    if (const auto live = session.lock()) {
        live->send(std::move(package));
    }
}

void Call::hangUp() const {
    if (const auto live = session.lock()) {
        live->hangUp();
    }
}

// Each completion starts the next accept, also after an error, so the loop does not run out of
// work.
void Server::State::accept() {
    acceptor.async_accept([this](ErrorCode error, tcp::socket socket) {
        if (!error) {
            std::shared_ptr<Session> session;
            {
                const utils::InOpenSsl inside;
                session = std::make_shared<Session>(*this, std::move(socket));
            }
            session->start();
            const std::lock_guard lock(mutex);
            sessions.insert(session);
        }
        accept();
    });
}

// OpenSSL is called inside `utils::InOpenSsl`, as the library calls it, so that a test process that forks while the
// server has a handshake going gives its child no lock of OpenSSL's taken.
Server::Server(const Certificates& certificates, Handler handler, std::uint16_t port) {
    {
        const utils::InOpenSsl inside;
        m_state = std::make_unique<State>(port);
        m_state->tls.use_certificate_chain(asio::buffer(certificates.server));
        m_state->tls.use_private_key(asio::buffer(certificates.serverKey), asio::ssl::context::pem);
    }
    m_state->handler = std::move(handler);
    // An accept must be pending before the thread starts, or `run` would find no work and return
    // at once. The handler is set earlier still, since the thread reads it without a lock.
    m_state->accept();
    m_state->thread = std::thread([&loop = m_state->loop] { loop.run(); });
}

// After the join no handler is running, so the state can go, and the sessions still open with it.
Server::~Server() {
    m_state->loop.stop();
    m_state->thread.join();
    const utils::InOpenSsl inside;
    m_state.reset();
}

std::uint16_t Server::port() const {
    return m_state->port;
}

std::string Server::address() const {
    return "127.0.0.1:" + std::to_string(port());
}

void Server::push(std::string_view name, const bson::BSONObj& params) {
    // Packed once, on the caller's thread; each session gets a copy. Clients that connect after
    // this runs do not get it.
    asio::post(m_state->loop, [&sessions = m_state->sessions, package = packPush(name, params)] {
        for (const auto& session : std::set(sessions)) {
            session->send(package);
        }
    });
}

void Server::dropConnections() {
    asio::post(m_state->loop, [&sessions = m_state->sessions] {
        // Iterates over a copy, because `close` erases from the set itself.
        for (const auto& session : std::set(sessions)) {
            session->close();
        }
    });
}

void Server::acknowledgeUnread(bool on) {
    m_state->acknowledgingUnread.store(on, std::memory_order_relaxed);
}

// Idle means no sessions, so it also holds before the first client connects. False means the limit
// ran out.
bool Server::waitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, limit, [this] { return m_state->sessions.empty(); });
}

// Counts from the start of the server's thread, so a span is the difference of two calls. Work
// that handlers do on other threads is not in it.
std::chrono::nanoseconds Server::processorTime() const {
    clockid_t clock{};
    timespec time{};
    if (pthread_getcpuclockid(m_state->thread.native_handle(), &clock) != 0 || clock_gettime(clock, &time) != 0) {
        throw std::runtime_error("the server's thread has no processor clock");
    }
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

} // namespace standin
