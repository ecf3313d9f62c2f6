#pragma once

#include "net/rpc_logcenter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace net {

/// One record for the log centre.
struct LogInfo {
    std::string serviceTag;
    std::string content;
    std::string typeID;
    std::string logLevel;
};

/// Keeps a connection to the log centre, and sends the queued records whenever it comes up. The library itself queues
/// none. It must be owned by a shared pointer, and once started it lives until its client is closed.
class CLogCenterClient : public rpc_logcenter_client, public std::enable_shared_from_this<CLogCenterClient> {
public:
    using rpc_logcenter_client::rpc_logcenter_client;

    void start();

    bool isConnected() const { return m_connected; }

    /// What becomes of a record that was sent: accepted, it is done with; turned down, it waits for the next
    /// connection; failed, it is logged as lost.
    void onWriteLog(bool success, const bson::BSONObj& error, const LogInfo& record);

private:
    void onConnected(const bson::BSONObj& error);

    std::atomic<bool> m_connected = false;
    std::mutex m_queueMutex;
    std::vector<LogInfo> m_queue; ///< oldest first
};

} // namespace net
