/*
 * Carries bytes between a socket and a listener for the life of one connection. After start,
 * startRead and handleRecvData call each other in turn to keep one read going, and doWrite and
 * handleWrite do the same until the send queue is empty. The state moves from New to Connected to
 * Closed and never back, and the other steps check it before they act. Failures end in close,
 * which reports them once, while abandon ends the connection silently.
 */
#include "net/NetConnection.h"

#include "net/Exceptions.h"
#include "net/NetManager.h"
#include "net/NetSocket.h"
#include "net/Packing.h"

#include <utility>

namespace net {
namespace {

namespace errors = boost::asio::error;

constexpr std::size_t kReadSize = 64 * 1024;

} // namespace

NetConnection::NetConnection(StrandPtr strand, std::shared_ptr<NetSocket> socket)
    : m_strand(std::move(strand)), m_socket(std::move(socket)), m_readBuffer(kReadSize) {}

NetConnection::~NetConnection() = default;

NetConnection::Time NetConnection::now() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::steady_clock::now());
}

void NetConnection::setPeer(std::string host, std::uint16_t port) {
    m_peerAddressText = std::move(host) + ':' + std::to_string(port);
    // The remembered place belongs to the counter of the former name, so it is reset with the
    // name.
    m_traffic = {};
}

std::string NetConnection::localAddressText() const {
    if (!m_socket) {
        return {};
    }
    try {
        const Tcp::endpoint local = m_socket->localEndpoint();
        return local.address().to_string() + ':' + std::to_string(local.port());
    } catch (const boost::system::system_error&) {
        return {};
    }
}

void NetConnection::countTraffic(std::size_t bytes) {
    utils::CTrafficWatch::getInstance()->record(m_traffic, m_peerAddressText, static_cast<double>(bytes));
}

void NetConnection::asyncConnect(const ProxySettings& proxy, const std::string& host, std::uint16_t port,
                                 std::function<void(ErrorCode)> handler) {
    if (m_socket) {
        m_socket->asyncConnect(proxy, host, port, std::move(handler));
    } else if (handler) {
        // Later and on the strand, as a socket reports a failed attempt, so that the client learns it is over.
        m_strand->schedule([handler = std::move(handler)] { handler(errors::operation_aborted); });
    }
}

void NetConnection::connect(const ProxySettings& proxy, const std::string& host, std::uint16_t port, ErrorCode& error) {
    if (m_socket) {
        m_socket->connect(proxy, host, port, error);
    } else {
        error = errors::operation_aborted;
    }
}

void NetConnection::start() {
    // Set before the state changes, so that the first heartbeat and timeout checks measure from
    // here and not from the clock's epoch.
    m_lastSend = m_lastReceive = now();
    // Succeeds only from New: a connection abandoned before this point is already Closed and must
    // not come to life again.
    if (State expected = State::New; !m_state.compare_exchange_strong(expected, State::Connected)) {
        return;
    }
    m_strand->dispatch([self = shared_from_this()] {
        // Asked again because the connection may have been closed before the strand got here.
        // startRead asks once more, since the listener may close it in onConnected.
        if (self->isConnected()) {
            runLoggingExceptions(self.get(), "net::NetConnection::start", [&] { self->onConnected(); });
            self->startRead();
        }
    });
}

void NetConnection::startRead() {
    if (!isConnected()) {
        return;
    }
    try {
        m_socket->asyncReadSome(m_readBuffer, [self = shared_from_this()](ErrorCode error, std::size_t bytes) {
            self->handleRecvData(error, bytes);
        });
    } catch (...) {
        postClose(errors::network_down);
    }
}

void NetConnection::handleRecvData(ErrorCode error, std::size_t bytes) {
    if (error) {
        // The read that closeSocket cancels ends up here with an error too; close then finds the
        // state no longer Connected and reports nothing.
        close(error);
        return;
    }
    m_lastReceive = now();
    if (bytes > 0) {
        // The view points into m_readBuffer, which the next read overwrites, so a listener must
        // copy what it wants to keep. An exception from it is logged and reading goes on.
        runLoggingExceptions(this, "net::NetConnection::handleRecvData", [&] { onData({m_readBuffer.data(), bytes}); });
    }
    startRead();
}

bool NetConnection::send(std::span<const char> package, bool queued) {
    return queued ? enqueue(package) : writeNow(package);
}

bool NetConnection::enqueue(std::span<const char> package) {
    std::unique_lock lock(m_sendMutex);
    if (!isConnected()) {
        return false;
    }
    if (package.empty()) {
        return true;
    }
    if (!m_sendQueue.append({package.data(), package.size()})) {
        m_sendQueue.clear();
        lock.unlock();
        postClose(errors::operation_aborted);
        return false;
    }
    // Only the package that finds no write under way starts one; later ones are picked up when
    // handleWrite calls doWrite again. Three packages queued in a row on an idle line thus cause
    // one dispatch. The lock is released first because doWrite takes it, and dispatch may run it
    // on the spot.
    if (!std::exchange(m_writing, true)) {
        lock.unlock();
        m_strand->dispatch([self = shared_from_this()] { self->doWrite(); });
    }
    return true;
}

bool NetConnection::writeNow(std::span<const char> package) {
    std::unique_lock lock(m_sendMutex);
    // Being on the strand keeps the line free after the unlock: doWrite runs only there, so a
    // package that another thread queues now has to wait until this write has returned.
    const bool lineIsFree = isConnected() && !m_writing && m_strand->runningInThisThread();
    lock.unlock();
    if (!lineIsFree) {
        return enqueue(package);
    }
    try {
        m_socket->write({package.data(), package.size()});
    } catch (...) {
        postClose(errors::network_down);
        return false;
    }
    onSent(package.size());
    return true;
}

void NetConnection::doWrite() {
    try {
        std::unique_lock lock(m_sendMutex);
        if (!isConnected() || m_sendQueue.empty()) {
            // Cleared under the same lock as the check for an empty queue. Otherwise a package
            // appended in between would see m_writing still true, start no write and stay in the
            // queue.
            m_writing = false;
            return;
        }
        const std::string_view batch = m_sendQueue.takeBatch();
        lock.unlock();

        m_socket->asyncWrite(batch, [self = shared_from_this()](ErrorCode error, std::size_t bytes) {
            self->handleWrite(error, bytes);
        });
        countTraffic(batch.size());
    } catch (...) {
        postClose(errors::network_down);
    }
}

void NetConnection::handleWrite(ErrorCode error, std::size_t bytes) {
    if (error) {
        close(error);
        return;
    }
    m_lastSend = now();
    runLoggingExceptions(this, "net::NetConnection::handleWrite", [&] { onSent(bytes); });
    // The next batch starts only after the last one has completed, so two writes never interleave
    // on the stream.
    doWrite();
}

void NetConnection::startHeartbeat() {
    if (m_heartbeatInterval.count() > 0) {
        onHeartbeatTimer();
    }
}

void NetConnection::onHeartbeatTimer() {
    if (!isConnected()) {
        return;
    }
    // Strictly greater, in whole seconds: with an interval of 10 and the last send at 0, the check
    // at 10 sends nothing and the one at 20 sends a heartbeat. An idle line can therefore stay
    // quiet for about two intervals.
    if (now() - m_lastSend > m_heartbeatInterval) {
        send(makeHeartbeatPackage(PackageType::kHeartbeat), true);
    }
    m_heartbeatTimer.start(m_heartbeatInterval, [self = shared_from_this()] { self->onHeartbeatTimer(); });
}

void NetConnection::startRecvTimeout() {
    if (isConnected() && m_receiveTimeout.count() > 0) {
        m_recvTimeoutTimer.start(m_receiveTimeout, [self = shared_from_this()] { self->onRecvTimeoutTimer(); });
    }
}

void NetConnection::onRecvTimeoutTimer() {
    // The timer is not restarted by each read but checks the age when it fires. With a timeout of
    // 30 and the last data at 20, the check at 30 sees 10 and waits another 30; at 60 it sees 40
    // and closes.
    if (now() - m_lastReceive < m_receiveTimeout) {
        startRecvTimeout();
    } else {
        close(errors::timed_out);
    }
}

void NetConnection::postClose(ErrorCode error) {
    // Callers may be off the strand or in the middle of a send, so the close and its report are
    // left to the strand.
    m_strand->schedule([self = shared_from_this(), error] { self->close(error); });
}

void NetConnection::close(ErrorCode error) {
    if (!isConnected()) {
        return;
    }
    // Closed before the report, so that a listener which reconnects from onDisconnected already
    // sees this connection as down. It leaves the listener's set last, even if the report throws,
    // because that exception is logged.
    closeSocket();
    runLoggingExceptions(this, "net::NetConnection::close", [&] { onError(error); });
    if (const auto listener = m_listener.lock()) {
        listener->removeConnection(shared_from_this());
    }
}

void NetConnection::asyncClose() {
    m_strand->schedule([self = shared_from_this()] { self->abandon(); });
}

void NetConnection::abandon() {
    closeSocket();
}

void NetConnection::closeSocket() {
    // The exchange lets one caller through, and it also closes a connection that is still New,
    // which close would leave alone.
    if (m_state.exchange(State::Closed) == State::Closed) {
        return;
    }
    if (m_socket) {
        ErrorCode ignored;
        m_socket->cancel(ignored);
        m_socket->close(ignored);
    }
    m_heartbeatTimer.cancel();
    m_recvTimeoutTimer.cancel();
    // The state is already Closed, and enqueue checks it under this mutex, so nothing can be
    // appended after the clear.
    const std::lock_guard lock(m_sendMutex);
    m_sendQueue.clear();
}

void NetConnection::onConnected() {
    ErrorCode ignored;
    // Small packages go out at once instead of being held back to be merged. A failure is ignored,
    // since the connection works without the option.
    m_socket->lowestLayer().set_option(Tcp::no_delay(true), ignored);
    if (const auto listener = m_listener.lock()) {
        listener->onConnected(shared_from_this());
    }
}

void NetConnection::onError(ErrorCode error) {
    // The listener is held weakly, so once it is gone the event is dropped; while it exists, the
    // locked pointer keeps it alive through the call.
    if (const auto listener = m_listener.lock()) {
        listener->onDisconnected(error, shared_from_this());
    }
}

void NetConnection::onData(std::string_view bytes) {
    if (const auto listener = m_listener.lock()) {
        listener->onData(bytes, shared_from_this());
    }
}

void NetConnection::onSent(std::size_t bytes) {
    if (const auto listener = m_listener.lock()) {
        listener->onSent(bytes, shared_from_this());
    }
}

} // namespace net
