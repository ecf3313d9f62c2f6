/*
 * Keeps one connection to a server up, trying again after a failure or loss. beginAttempt creates
 * a connection and makes it the current one, its socket connects, and onConnectComplete decides
 * whether the result still counts. A failure that counts reaches onDisconnected, which by default
 * starts the timer that leads back to doConnectAsync. The mutex guards which attempt counts, while
 * the generation number voids reports queued before a disconnect.
 */
#include "net/NetClient.h"

#include "net/Exceptions.h"
#include "net/NetConnection.h"
#include "net/NetSocket.h"
#include "net/Sockets.h"

#include <utility>

namespace net {
namespace {

constexpr std::chrono::seconds kReconnectDelay{3};

/// Notes whom a fresh connection has reached. With nobody listening on a local port, TCP can connect a socket to
/// itself; that is reported as the refusal it stands for.
ErrorCode identifyPeer(NetConnection& connection) {
    try {
        const Tcp::endpoint peer = connection.socket().remoteEndpoint();
        connection.setPeer(peer.address().to_string(), peer.port());
        if (peer == connection.socket().localEndpoint()) {
            return boost::asio::error::connection_refused;
        }
    } catch (const boost::system::system_error&) {
        // The peer has gone already, which the first read will report.
    }
    return {};
}

} // namespace

NetClient::NetClient(std::string host, std::uint16_t port, std::shared_ptr<EventLoop> loop)
    : m_strand(std::make_shared<Strand>(std::move(loop))), m_route{{}, std::move(host), port} {}

void NetClient::setProxySettings(ProxySettings proxy) {
    const std::lock_guard lock(m_mutex);
    m_route.proxy = std::move(proxy);
}

void NetClient::setAddress(std::string host, std::uint16_t port) {
    const std::lock_guard lock(m_mutex);
    m_route.host = std::move(host);
    m_route.port = port;
}

NetClient::Route NetClient::route() const {
    const std::lock_guard lock(m_mutex);
    return m_route;
}

NetConnectionPtr NetClient::currentConnection() const {
    const std::lock_guard lock(m_mutex);
    return m_connection;
}

bool NetClient::isConnected() const {
    const std::lock_guard lock(m_mutex);
    return m_connection && m_connection->isConnected();
}

void NetClient::joinLoop() {
    m_strand->loop().addResident(weak_from_this());
}

void NetClient::scheduleFor(std::uint64_t generation, std::function<void()> work) {
    // The number is compared when the work runs, not when it is queued: work queued under 4 is
    // dropped if a disconnect has made it 5 by then. Holding self here is what lets callers
    // capture a bare this.
    m_strand->schedule([self = shared_from_this(), generation, work = std::move(work)] {
        if (generation == self->m_generation) {
            work();
        }
    });
}

bool NetClient::connect(bool async) {
    joinLoop();
    if (async) {
        m_strand->dispatch([self = shared_from_this()] { self->doConnectAsync(); });
    } else {
        m_strand->loop().visit([this] { doConnect(); });
    }
    return true;
}

void NetClient::doConnect() {
    if (const auto connection = beginAttempt(Attempt::Blocking)) {
        const Route to = route();
        ErrorCode error;
        try {
            connection->connect(to.proxy, to.host, to.port, error);
        } catch (...) {
            // Turned into a code so that onConnectComplete still runs; otherwise m_attempt would
            // stay Blocking and later asynchronous connects would be taken as needless.
            error = currentErrorCode(boost::asio::error::operation_aborted);
        }
        onConnectComplete(error, connection);
    }
}

void NetClient::doConnectAsync() {
    if (const auto connection = beginAttempt(Attempt::Async)) {
        const Route to = route();
        connection->asyncConnect(to.proxy, to.host, to.port, [self = shared_from_this(), connection](ErrorCode error) {
            self->onConnectComplete(error, connection);
        });
    }
}

/// Gives the new current connection, or null if there is nothing to do or the attempt has failed already.
NetConnectionPtr NetClient::beginAttempt(Attempt kind) {
    const auto isNeedless = [&] {
        return m_strand->isMuted() || (m_connection && m_connection->isConnected()) ||
               (kind == Attempt::Async && m_attempt != Attempt::None);
    };
    std::unique_lock lock(m_mutex);
    if (isNeedless()) {
        return nullptr;
    }
    // createConnection is virtual, and an override that asks for currentConnection would deadlock
    // under the lock. The state may change meanwhile, hence the second isNeedless below.
    lock.unlock();

    NetConnectionPtr connection;
    try {
        connection = createConnection();
    } catch (...) {
        // Code and text are taken now, because the exception is current only inside this catch
        // block.
        scheduleFor(generation(), [this, error = currentErrorCode(boost::asio::error::operation_aborted),
                                   text = currentExceptionText()] { onConnectException(error, text); });
        return nullptr;
    }
    if (!connection) {
        scheduleFor(generation(), [this] { onDisconnected(ENetError::NoAddress, nullptr); });
        return nullptr;
    }
    connection->setListener(weak_from_this());

    lock.lock();
    if (isNeedless()) {
        return nullptr;
    }
    // The old value can be Async only when a blocking attempt takes over, since isNeedless has
    // turned away an asynchronous one. m_connection is then still the displaced one, so it is
    // closed before the assignment below.
    if (std::exchange(m_attempt, kind) == Attempt::Async) {
        m_connection->asyncClose();
    }
    m_connection = connection;
    return connection;
}

void NetClient::onConnectComplete(ErrorCode error, const NetConnectionPtr& connection) {
    if (!error) {
        error = identifyPeer(*connection);
    }

    std::unique_lock lock(m_mutex);
    // The comparison comes first so that a late completion for a replaced connection leaves
    // m_attempt alone; the other way round it would clear the mark of the newer attempt, whose own
    // completion would then count as unwanted.
    const bool isWanted = connection == m_connection && std::exchange(m_attempt, Attempt::None) != Attempt::None;
    if (isWanted && !error) {
        // Added under the lock so that dropConnection, which locks before it closes the set, has
        // either made this completion unwanted or finds the connection there. start follows the
        // release, since a listener it reaches may call isConnected, which locks.
        addConnection(connection);
        lock.unlock();
        connection->start();
        return;
    }
    lock.unlock();

    connection->asyncClose();
    if (isWanted) {
        scheduleFor(generation(), [this, error, connection] { onDisconnected(error, connection); });
    }
}

bool NetClient::disconnect() {
    m_strand->dispatch([self = shared_from_this()] { self->dropConnection(); });
    return true;
}

void NetClient::dropConnection() {
    ++m_generation;
    m_reconnectTimer.cancel();

    std::unique_lock lock(m_mutex);
    if (std::exchange(m_attempt, Attempt::None) == Attempt::Blocking) {
        // That socket is in the hands of another thread, which will close it on finding it unwanted.
        m_connection = nullptr;
    }
    const NetConnectionPtr connection = m_connection;
    lock.unlock();

    // An asynchronous attempt joins the set only on success, so closeAllConnections would miss its
    // connection.
    if (connection) {
        connection->abandon();
    }
    closeAllConnections();
}

void NetClient::onLoopStopped() {
    dropConnection();
}

NetConnectionPtr NetClient::createConnection() {
    return std::make_shared<NetConnection>(m_strand, makeCommonSocket(m_strand));
}

void NetClient::onConnected(const NetConnectionPtr& /*connection*/) {}

void NetClient::onSent(std::size_t /*bytes*/, const NetConnectionPtr& /*connection*/) {}

// scheduleReconnect is private, so an override that wants this retry has to call this version. The
// connection is null when none could be created.
void NetClient::onDisconnected(ErrorCode /*error*/, const NetConnectionPtr& /*connection*/) {
    scheduleReconnect();
}

void NetClient::onConnectException(ErrorCode error, const std::string& /*text*/) {
    onDisconnected(error, nullptr);
}

void NetClient::scheduleReconnect() {
    // If another connect has succeeded or is under way when the timer fires, beginAttempt gives
    // null and nothing happens.
    m_reconnectTimer.start(kReconnectDelay, [self = shared_from_this()] { self->doConnectAsync(); });
}

} // namespace net
