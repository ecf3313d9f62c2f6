/*
 * Speaks the RPC protocol on one connection: it packs and sends calls, matches replies to them by
 * sequence number, and passes pushes, requests and raw packages on. A call enters `m_pending`
 * before its bytes are queued and leaves by a reply, a failed send, a loss or an abandonment;
 * whoever takes it out decides its outcome. Received bytes go from `onData` through
 * `dispatchPackage` to `onRpcPackage`, which tells responses from requests. `m_pendingMutex`
 * guards the table and its spare nodes, and is not held while a result is completed.
 */
#include "net/RPCConnection.h"

#include "bson/BSONObjBuilder.h"
#include "bson/Validate.h"
#include "log/pqLog.h"
#include "net/Exceptions.h"
#include "net/Packing.h"
#include "net/ParamBuilder.h"
#include "net/RPCBodies.h"
#include "net/RPCRequestProcessor.h"
#include "net/Stub.h"
#include "utils/Compression.h"
#include "utils/Strings.h"

#include <utility>

namespace net {
namespace {

/// The buffers of a connection are reused, unless a huge package has left them larger than this.
constexpr std::size_t kMaxKeptBufferSize = 1024 * 1024;

/// Spare entries of the pending table beyond this many are freed: as many calls are rarely in flight at once.
constexpr std::size_t kMaxSpareEntries = 1024;

// Capacity is tested rather than size, since a cleared vector keeps its memory. Assigning a new
// vector is what gives it back, which `clear` would not do.
void dropIfHuge(std::vector<char>& buffer) {
    if (buffer.capacity() > kMaxKeptBufferSize) {
        buffer = std::vector<char>();
    }
}

/// The document at the start of a received body, checked. Bytes behind its end are passed over.
bson::BSONObj readDocument(std::string_view body) {
    // The length field cuts off what follows the document: 20 in a body of 24 bytes leaves 20. A
    // length beyond the body leaves it whole, and a body under four bytes has no length to read;
    // both are left for `validate` to judge.
    if (body.size() >= sizeof(std::uint32_t)) {
        body = body.substr(0, bson::load<std::uint32_t>(body.data()));
    }
    return bson::validate(body);
}

} // namespace

bool sendRpcPackage(RPCConnection& connection, const bson::BSONObj& body, std::int64_t sequence, int compression) {
    return connection.sendRpcPackage(body, sequence, compression);
}

bool sendRpcResponse(const bson::BSONObj& error, const bson::BSONObj& result, std::int64_t sequence,
                     RPCConnection& connection) {
    return sendRpcPackage(connection, makeResponseBody(error, result), sequence, Compression::kNone);
}

void RPCConnection::setHandlers(Handlers handlers) {
    // A new block is made instead of changing the old one. `dispatchPackage` copies the pointer,
    // so a running handler survives its own replacement or an `abandonCalls`.
    m_handlers = std::make_shared<const Handlers>(std::move(handlers));
}

int RPCConnection::compressionFor(int wanted) const {
    // Read once, so that the test and the returned value agree. A sticky compression seen from the
    // peer wins over the caller's wish, even if that was none.
    const int sticky = m_peerCompression;
    return sticky == Compression::kNone ? wanted : sticky;
}

void RPCConnection::PackingRoom::trim() {
    dropIfHuge(body);
    dropIfHuge(package);
}

bool RPCConnection::sendRpcPackage(const bson::BSONObj& body, std::int64_t sequence, int compression) {
    // The lease gives this sender buffers of its own, so that packages from several threads do not
    // overwrite each other.
    const PackingRooms::Lease room(m_packingRooms);
    packRpcPackage(body, room->package, sequence, compressionFor(compression));
    const bool sent = send(room->package, true);
    room->trim();
    return sent;
}

// The sequence comes back even if the request could not be sent; the failure reaches `result`
// instead.
std::int64_t RPCConnection::call(std::string_view method, const bson::BSONObj& params, const IResultPtr& result,
                                 int compression) {
    const std::int64_t sequence = nextSequence();
    const PackingRooms::Lease room(m_packingRooms);
    NetPackageAlloc allocator(room->body);
    {
        // The builder writes into the leased body buffer, and the inner scope ends it before
        // `trim` may replace that buffer. The capacity is computed up front so that the body does
        // not have to move while it is written.
        bson::BufBuilder buffer(requestBodyCapacity(method, params), allocator);
        makeRequestBody(method, params, buffer);
        sendRequest(packRpcPackage(allocator, room->package, sequence, compressionFor(compression)), sequence, result);
    }
    room->trim();
    return sequence;
}

std::int64_t RPCConnection::callWithBuilder(NetPackageAlloc& body, const IResultPtr& result, int compression) {
    const std::int64_t sequence = nextSequence();
    int length = 0;
    const PackageBuffer& package = finishPackage(body, static_cast<std::int32_t>(sequence), PackageType::kRpc,
                                                 compressionFor(compression), length);
    // The buffer may be longer than the package; just the first `length` bytes are sent.
    sendRequest(std::span(package).first(length), sequence, result);
    return sequence;
}

void RPCConnection::sendRequest(std::span<const char> package, std::int64_t sequence, const IResultPtr& result) {
    // Without a result no entry is made, and `onResponse` drops the reply, if one comes, as
    // unknown.
    if (!result) {
        enqueue(package);
        return;
    }
    // Whoever takes a result out of the table completes it. If a loss got there first, it is not ours to fail.
    if (!addPending(sequence, result) || (!enqueue(package) && removePending(sequence))) {
        postNotConnected(*m_strand, result);
    }
}

bool RPCConnection::addPending(std::int64_t sequence, const IResultPtr& result) {
    // A connection is marked closed before its table is emptied, so under this lock no entry can slip in behind that.
    const std::lock_guard lock(m_pendingMutex);
    if (!isConnected()) {
        return false;
    }
    if (m_spareEntries.empty()) {
        // Sequences mostly grow, so the end is a good hint. Two threads may get here out of order,
        // which costs a search but does no harm.
        m_pending.emplace_hint(m_pending.end(), sequence, result);
        return true;
    }
    // A spare node brings its memory along, so a steady flow of calls needs no allocation per
    // entry. The key can be changed because the node is outside the map.
    PendingTable::node_type entry = std::move(m_spareEntries.back());
    m_spareEntries.pop_back();
    entry.key() = sequence;
    entry.mapped() = result;
    m_pending.insert(m_pending.end(), std::move(entry));
    return true;
}

// True means that the caller took the entry out and now has to complete the result; false means
// that a reply or a loss was faster.
bool RPCConnection::removePending(std::int64_t sequence) {
    const std::lock_guard lock(m_pendingMutex);
    const auto entry = m_pending.find(sequence);
    if (entry == m_pending.end()) {
        return false;
    }
    // The caller still holds the result, so letting it go here completes nothing.
    keepSpare(m_pending.extract(entry));
    return true;
}

// Must be called with `m_pendingMutex` held. The result is released, so a spare node does not keep
// a finished call and its callback alive. Beyond the limit the node is freed on return.
void RPCConnection::keepSpare(PendingTable::node_type entry) {
    entry.mapped().reset();
    if (m_spareEntries.size() < kMaxSpareEntries) {
        m_spareEntries.push_back(std::move(entry));
    }
}

RPCConnection::PendingTable RPCConnection::takePending() {
    const std::lock_guard lock(m_pendingMutex);
    // The table is emptied in one step under the lock, so the caller can complete the results
    // without holding it.
    return std::exchange(m_pending, {});
}

void RPCConnection::onData(std::string_view bytes) {
    if (!m_dumpDirectory.empty() && !bytes.empty()) {
        dump(bytes);
    }
    countTraffic(bytes.size());

    const bool intact = recvBuffer().take(bytes, [this](const PackageHeader& header, std::string_view body) {
        // Each package is wrapped on its own, so that an exception from one body or handler does
        // not end the walk through the others.
        runLoggingExceptions(this, "net::RPCConnection::onData", [&] { dispatchPackage(header, body); });
    });
    if (!intact) {
        PQ_LOG(Error, "connection (%s, %s) package len error", localAddressText().c_str(), peerAddressText().c_str());
    }
    // Not before all packages are dispatched, as their bodies may be views into this buffer.
    dropIfHuge(m_uncompressed);
}

void RPCConnection::dump(std::string_view bytes) {
    if (!m_dumpFile.isOpen()) {
        std::string path = m_dumpDirectory + "/_" + peerAddressText() + '_' + localAddressText();
        utils::replaceChar(path, ':', "_");
        m_dumpFile.open(path);
    }
    m_dumpFile.write(bytes);
}

void RPCConnection::dispatchPackage(const PackageHeader& header, std::string_view body) {
    if (!body.empty() && Compression::isCompressed(header.compression)) {
        body = uncompress(header.compression, body);
    }
    // This holds for all types: even a heartbeat without a body gets no answer.
    if (body.empty()) {
        return;
    }

    switch (header.type) {
    case PackageType::kHeartbeat:
        enqueue(makeHeartbeatPackage(PackageType::kHeartbeatAnswer));
        break;
    case PackageType::kHeartbeatAnswer:
        break;
    case PackageType::kRpc:
        onRpcPackage(header.sequence, readDocument(body));
        break;
    case PackageType::kPush:
        // The local copy keeps the handlers alive during the call, even if the handler closes the
        // client and `abandonCalls` resets the member.
        if (const auto handlers = m_handlers; handlers && handlers->push) {
            // The first element of each name counts, as a look-up would find it; one walk finds both.
            bson::BSONElement methodField;
            bson::BSONElement params;
            for (const bson::BSONElement element : readDocument(body)) {
                if (methodField.eoo() && element.fieldName() == "method") {
                    methodField = element;
                } else if (params.eoo() && element.fieldName() == "params") {
                    params = element;
                }
            }
            const std::string_view method = methodField.string();
            m_strand->invoke(
                [&] { handlers->push(method, params.isNull() ? bson::BSONObj() : params.embeddedObject()); });
        }
        break;
    default:
        if (const auto handlers = m_handlers; handlers && handlers->raw) {
            m_strand->invoke([&] { handlers->raw(header.type, readDocument(body)); });
        }
    }
}

/// A body that does not decode comes back as it is, for the BSON check to judge.
std::string_view RPCConnection::uncompress(int compression, std::string_view body) {
    if (Compression::isSticky(compression)) {
        // Remembered for sending: from here on `compressionFor` picks this compression for
        // outgoing packages.
        m_peerCompression = compression;
    }
    m_uncompressed.clear();
    if (Compression::isZlib(compression)) {
        utils::uncompressPacketZlib(body, m_uncompressed);
    } else {
        utils::uncompressPacketLzma(body, m_uncompressed);
    }
    // The view points into `m_uncompressed` and holds until the next compressed package overwrites
    // it.
    return {m_uncompressed.data(), m_uncompressed.size()};
}

void RPCConnection::onRpcPackage(std::int64_t sequence, const bson::BSONObj& body) {
    const bson::BSONElement element = body["params"];
    // A lambda, so that the object is not read before the check below has refused params of
    // another type.
    const auto params = [&element] { return element.eoo() ? bson::BSONObj() : element.embeddedObject(); };
    // The field decides the direction: "status" marks a response, otherwise "func" marks a
    // request, and a body with neither is ignored.
    if (const bson::BSONElement statusField = body["status"]; !statusField.eoo()) {
        const int status = statusField.numberInt();
        if (!element.eoo() && !element.isABSONObj()) {
            // Unreadable, but clearly the answer to this call, which would otherwise wait for as long as the line is
            // up.
            PQ_LOG(Error, "response %lld has params that are no object", static_cast<long long>(sequence));
            onResponse(kStatusError, sequence, makeParseErrorBson());
        } else if (status == kStatusOk) {
            onResponse(status, sequence, params());
        } else {
            // The server's params are wrapped, so {"code": 5} becomes {"error": {"code": 5}}. Even
            // a failure without params thus gives a non-empty error object.
            onResponse(status, sequence, bson::BSONObjBuilder().append("error", params()).obj());
        }
    } else if (const bson::BSONElement function = body["func"]; !function.eoo()) {
        onRequest(function.string(), sequence, params());
    }
}

void RPCConnection::onResponse(int status, std::int64_t sequence, const bson::BSONObj& params) {
    std::unique_lock lock(m_pendingMutex);
    const auto entry = m_pending.find(sequence);
    // The call is no longer waiting, or had no result to begin with.
    if (entry == m_pending.end()) {
        return;
    }
    const IResultPtr result = entry->second;
    // A persistent call stays in the table for further replies until one has the error status; any
    // other call leaves with its first reply.
    if (status == kStatusError || !result->isPersistent()) {
        keepSpare(m_pending.extract(entry));
    }
    // Unlocked before completing, since a callback may make the next call, which takes this mutex
    // in `addPending`. The local `result` keeps the object alive after its entry is gone.
    lock.unlock();
    result->setResult(status, params);
}

void RPCConnection::onRequest(std::string_view function, std::int64_t sequence, const bson::BSONObj& params) {
    // Answered by the connection itself, so it works without a processor. Other requests get no
    // answer once the processor is gone.
    if (function == "keepAlive") {
        sendRpcResponse({}, bson::BSONObjBuilder().append("success", true).obj(), sequence, *this);
    } else if (const auto processor = m_processor.lock()) {
        processor->serve(function, params, sequence, *this);
    }
}

void RPCConnection::onDisconnected(ErrorCode error) {
    const bson::BSONObj loss = makeNetErrorBson(error);
    // The table is taken as a whole, so calls that these completions make cannot disturb the loop.
    for (const auto& entry : takePending()) {
        runLoggingExceptions(this, "net::RPCConnection::onDisconnected",
                             [&] { entry.second->setResult(kStatusError, loss); });
    }
    // One of those completions may have disconnected the client, which then must not reconnect.
    if (!m_abandoned) {
        NetConnection::onError(error);
    }
}

void RPCConnection::abandon() {
    // The returned calls are destroyed at once, which drops them without completion;
    // `RPCClient::onLoopStopped` uses `abandonCalls` directly to complete them later.
    abandonCalls();
}

std::vector<IResultPtr> RPCConnection::abandonCalls() {
    // Closed first, so that no call can enter the table behind the taking.
    NetConnection::abandon();
    m_abandoned = true;
    std::vector<IResultPtr> calls;
    for (auto& entry : takePending()) {
        calls.push_back(std::move(entry.second));
    }
    m_handlers.reset();
    return calls;
}

} // namespace net
