#pragma once

#include "net/NetError.h"
#include "net/PackageHeader.h"

#include <memory>
#include <mutex>
#include <set>
#include <string_view>

namespace net {

class NetConnection;
using NetConnectionPtr = std::shared_ptr<NetConnection>;

/// What a connection reports to, on its strand. It also keeps its live connections, so that it can close them.
class NetManager {
public:
    virtual ~NetManager();

    virtual void onConnected(const NetConnectionPtr& connection) = 0;
    /// A loss, or a failed attempt, which may have had no connection.
    virtual void onDisconnected(ErrorCode error, const NetConnectionPtr& connection) = 0;
    /// Hands each package that the bytes complete to `onPackage`.
    virtual void onData(std::string_view bytes, const NetConnectionPtr& connection);
    virtual void onPackage(const PackageHeader& header, std::string_view body, const NetConnectionPtr& connection);
    virtual void onSent(std::size_t bytes, const NetConnectionPtr& connection) = 0;

    /// Null if there is nowhere to connect to.
    virtual NetConnectionPtr createConnection() = 0;
    virtual bool connect(bool async) = 0;
    virtual bool disconnect() = 0;

    /// Any thread. A connection that leaves the set is closed, without a report.
    /// @{
    void addConnection(const NetConnectionPtr& connection);
    void removeConnection(const NetConnectionPtr& connection);
    void closeAllConnections();
    /// @}

private:
    std::mutex m_connectionsMutex;
    std::set<NetConnectionPtr> m_connections;
};

} // namespace net
