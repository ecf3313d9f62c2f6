/*
 * Sends the log records waiting in the queue once a connection attempt succeeds, and puts a record
 * back when the reply turns it down.
 */
#include "net/LogCenterClient.h"

#include "log/pqLog.h"

#include <utility>

namespace net {

void CLogCenterClient::start() {
    connect([self = shared_from_this()](const bson::BSONObj& error) { self->onConnected(error); });
}

void CLogCenterClient::onConnected(const bson::BSONObj& error) {
    if (!error.isEmpty()) {
        m_connected = false;
        PQ_LOG(Trace, "connect logCenter is error, errorMsg: %s", error.toString().c_str());
        return;
    }
    std::unique_lock lock(m_queueMutex);
    // Moved out under the lock and sent after its release: onWriteLog takes the same mutex, so a
    // reply delivered inside writeLog would otherwise deadlock. Records turned down meanwhile go
    // into the emptied m_queue and do not disturb the loop.
    const auto records = std::exchange(m_queue, {});
    lock.unlock();
    for (const LogInfo& record : records) {
        writeLog(
            record.serviceTag, record.content, record.typeID, record.logLevel,
            [self = shared_from_this(), record](bool success, const bson::BSONObj& failure) {
                self->onWriteLog(success, failure, record);
            },
            Compression::kNone);
    }
    m_connected = true;
}

void CLogCenterClient::onWriteLog(bool success, const bson::BSONObj& error, const LogInfo& record) {
    if (!error.isEmpty()) {
        PQ_LOG(Error, "writeLog error, errorMsg: %s", error.toString().c_str());
    } else if (!success) {
        const std::lock_guard lock(m_queueMutex);
        m_queue.push_back(record);
    }
}

} // namespace net
