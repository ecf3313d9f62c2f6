#pragma once

#include "net/NetConnection.h"
#include "net/RPCCallback.h"
#include "net/Result.h"
#include "utils/File.h"
#include "utils/Pool.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace net {

class NetPackageAlloc;
class RPCRequestProcessor;

/// A connection that speaks the RPC protocol: it numbers requests, matches responses to them, and hands every other
/// package to its handler. A package that cannot be read, or whose handler throws, is logged and costs only itself.
class RPCConnection final : public NetConnection {
public:
    /// Each may be empty.
    struct Handlers {
        PushHandler push;
        RawHandler raw;
    };

    using NetConnection::NetConnection;

    /// Before `start`.
    /// @{
    void setHandlers(Handlers handlers);
    void setRequestProcessor(std::weak_ptr<RPCRequestProcessor> processor) { m_processor = std::move(processor); }
    /// Every received byte is also written to a file in this directory.
    void setDumpDirectory(std::string directory) { m_dumpDirectory = std::move(directory); }
    /// @}

    /// Sends a request and returns its sequence number. `result`, if not null, is completed on the strand: by the
    /// response, by the loss of the connection, or because the request could not be sent. Any thread.
    /// @{
    std::int64_t call(std::string_view method, const bson::BSONObj& params, const IResultPtr& result, int compression);
    std::int64_t callWithBuilder(NetPackageAlloc& body, const IResultPtr& result, int compression);
    /// @}

    /// The method to send with: the one the peer has made sticky, if any, else `wanted`. Any thread.
    int compressionFor(int wanted) const;

    /// Packs the body as an RPC package and queues it. False if the connection refused it. Any thread.
    bool sendRpcPackage(const bson::BSONObj& body, std::int64_t sequence, int compression);

    /// Takes received bytes, on the strand. It needs neither a socket nor `start`, so tests and fuzzers can feed it.
    void onData(std::string_view bytes) override;

    /// Also drops the pending calls, without completing them, and the handlers.
    void abandon() override;

    /// `abandon`, but hands the pending calls over, in the order they were made, for the caller to complete.
    std::vector<IResultPtr> abandonCalls();

private:
    using PendingTable = std::map<std::int64_t, IResultPtr>;

    /// Where a package is put together on its way out. Kept for the next one, so that a package costs no allocation.
    struct PackingRoom {
        PackageBuffer body;    ///< a request's body is built here, behind the room for its header
        PackageBuffer package; ///< and compressed into here

        /// Gives the memory back if a huge package has left it there.
        void trim();
    };
    using PackingRooms = utils::Pool<PackingRoom>;

    void onError(ErrorCode error) override { onDisconnected(error); }
    void onSent(std::size_t /*bytes*/) override {}

    std::int64_t nextSequence() { return ++m_lastSequence; }
    void sendRequest(std::span<const char> package, std::int64_t sequence, const IResultPtr& result);
    bool addPending(std::int64_t sequence, const IResultPtr& result);
    bool removePending(std::int64_t sequence);
    PendingTable takePending();
    /// Under the table's lock, with an entry that holds no result any more.
    void keepSpare(PendingTable::node_type entry);

    void dump(std::string_view bytes);
    void dispatchPackage(const PackageHeader& header, std::string_view body);
    std::string_view uncompress(int compression, std::string_view body);
    void onRpcPackage(std::int64_t sequence, const bson::BSONObj& body);
    void onResponse(int status, std::int64_t sequence, const bson::BSONObj& params);
    void onRequest(std::string_view function, std::int64_t sequence, const bson::BSONObj& params);
    void onDisconnected(ErrorCode error);

    std::atomic<std::int64_t> m_lastSequence = 0;
    std::atomic<int> m_peerCompression = Compression::kNone;

    std::mutex m_pendingMutex; ///< never held while a result is completed; guards the next two
    PendingTable m_pending;
    /// Entries that left the table, for the calls to come. A call's entry would otherwise be allocated by the thread
    /// that calls and freed by the network thread, and that free costs more than the rest of handling the response.
    std::vector<PendingTable::node_type> m_spareEntries;

    PackingRooms m_packingRooms; ///< one for each thread that is sending at the moment

    std::shared_ptr<const Handlers> m_handlers; ///< shared with a running handler, which may close the connection
    std::weak_ptr<RPCRequestProcessor> m_processor;
    std::vector<char> m_uncompressed;
    bool m_abandoned = false; ///< closed by its owner, who wants no report

    std::string m_dumpDirectory;
    utils::OutputFile m_dumpFile;
};

using RPCConnectionPtr = std::shared_ptr<RPCConnection>;

/// Packs the body as an RPC package and queues it. False if the connection refused it. Any thread.
bool sendRpcPackage(RPCConnection& connection, const bson::BSONObj& body, std::int64_t sequence, int compression);

/// Answers a request with `error` if that is not empty, else with `result`.
bool sendRpcResponse(const bson::BSONObj& error, const bson::BSONObj& result, std::int64_t sequence,
                     RPCConnection& connection);

} // namespace net
