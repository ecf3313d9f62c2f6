#include "net/NetManager.h"

#include "net/Exceptions.h"
#include "net/NetConnection.h"

#include <utility>

namespace net {

NetManager::~NetManager() {
    closeAllConnections();
}

void NetManager::onData(std::string_view bytes, const NetConnectionPtr& connection) {
    RecvBuffer& buffer = connection->recvBuffer();
    buffer.feed(bytes);
    PackageHeader header;
    std::string_view body;
    while (buffer.unpack(header, body)) {
        runLoggingExceptions(this, "net::NetManager::onData", [&] { onPackage(header, body, connection); });
    }
}

void NetManager::onPackage(const PackageHeader& /*header*/, std::string_view /*body*/,
                           const NetConnectionPtr& /*connection*/) {}

void NetManager::addConnection(const NetConnectionPtr& connection) {
    const std::lock_guard lock(m_connectionsMutex);
    m_connections.insert(connection);
}

void NetManager::removeConnection(const NetConnectionPtr& connection) {
    connection->asyncClose();
    const std::lock_guard lock(m_connectionsMutex);
    m_connections.erase(connection);
}

void NetManager::closeAllConnections() {
    std::unique_lock lock(m_connectionsMutex);
    const auto connections = std::exchange(m_connections, {});
    lock.unlock();
    for (const auto& connection : connections) {
        connection->asyncClose();
    }
}

} // namespace net
