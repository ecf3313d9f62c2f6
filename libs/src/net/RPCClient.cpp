/*
 * Carries calls to one server over a connection that it creates, watches and replaces. A call
 * wraps its callback in a result object, and `routeRequest` answers the method here, hands it to
 * the current connection or fails it as not connected; blocking forms then wait in `awaitReply`.
 * News of the connection meets in `completeConnect`, which settles the outstanding "connect",
 * failures passing through `onConnectFailed`, which may start the reconnect timer. `m_setUpMutex`
 * is not recursive, so it is released before any step that could take it again.
 */
#include "net/RPCClient.h"

#include "net/Exceptions.h"
#include "net/RPCBodies.h"
#include "net/RPCConnection.h"
#include "net/RPCEngine.h"
#include "net/Sockets.h"
#include "utils/Constants.h"
#include "utils/PQError.h"
#include "utils/Strings.h"

#include <array>
#include <mutex>
#include <utility>

#include <openssl/err.h>
#include <openssl/x509.h>

namespace net {
namespace {

/// What stands for the sequence number of a request that does not reach the server.
constexpr std::int64_t kConnectSequence = -1;
// Returned when no request went out: after "disconnect", or when there was no usable connection.
constexpr std::int64_t kNoSequence = 0;

// Turns a finished result into a return value or an exception. A non-empty error object is what
// marks a failure, so an empty reply is a valid outcome.
bson::BSONObj awaitReply(IResult& result) {
    result.wait();
    bson::BSONObj reply;
    bson::BSONObj error;
    result.getResult(reply, &error);
    if (!error.isEmpty()) {
        throw bson::BSONObj(std::move(error));
    }
    return reply;
}

std::string oneLine(const X509_NAME* name) {
    constexpr int kMaxSize = 256;
    std::array<char, kMaxSize> text{};
    // OpenSSL cuts the name to the buffer and ends it with a null byte, so at most 255 characters
    // come back.
    X509_NAME_oneline(name, text.data(), kMaxSize);
    return text.data();
}

} // namespace

RPCClient::RPCClient(std::shared_ptr<EventLoop> loop, const std::string& host, std::uint16_t port)
    : NetClient(host, port, std::move(loop)) {
    // `createConnection` takes host and port from this text, not from the base class, so the
    // constructor's address has to be put here too.
    m_settings.address = host + ':' + std::to_string(port);
}

std::shared_ptr<RPCClient> RPCClient::self() {
    // Works only while a shared pointer owns the client, so not from the constructor or
    // destructor. The tasks below capture the result to keep the client alive until they have run.
    return std::static_pointer_cast<RPCClient>(shared_from_this());
}

void RPCClient::setClientSettings(const ClientSettings& settings) {
    const std::lock_guard lock(m_setUpMutex);
    // This replaces the address as well, the one given to the constructor included.
    m_settings = settings;
    setProxySettings(settings.proxy);
}

ClientSettings RPCClient::getClientSettings() const {
    const std::lock_guard lock(m_setUpMutex);
    return m_settings;
}

// The earlier handler leaves through the argument, so whatever it owns is destroyed outside the lock.
void RPCClient::setPushHandler(PushHandler handler) {
    const std::lock_guard lock(m_setUpMutex);
    m_pushHandler.swap(handler);
}

void RPCClient::setRawHandler(RawHandler handler) {
    const std::lock_guard lock(m_setUpMutex);
    m_rawHandler.swap(handler);
}

void RPCClient::setName(std::string name) {
    const std::lock_guard lock(m_setUpMutex);
    m_name = std::move(name);
}

RPCConnectionPtr RPCClient::getConnection() const {
    return std::dynamic_pointer_cast<RPCConnection>(currentConnection());
}

RPCClient::ResultPtr RPCClient::makeResult(Replies replies, Caller caller, RPCCallback callback) const {
    // The lock is for `requestTimeoutSecond`, which another thread may be setting.
    const std::lock_guard lock(m_setUpMutex);
    return std::make_shared<IoserviceResult>(replies == Replies::Many, caller == Caller::Waits,
                                             m_settings.requestTimeoutSecond, std::move(callback), m_strand);
}

// Decides where a request goes. `send` is called before this returns or not at all, so the
// callers' lambdas may capture by reference. Whatever the path, the outcome reaches the caller
// through `result`; the return value only identifies the request.
template <class Send>
std::int64_t RPCClient::routeRequest(std::string_view method, const ResultPtr& result, Send send) {
    if (method == utils::kConnectMethod) {
        // The connect state belongs to the strand, so the work moves there. If the strand does not
        // take the task, nobody else would complete the result, and a blocking caller would be
        // left waiting.
        if (!m_strand->schedule([self = self(), result] { self->onConnectRequest(result); })) {
            postNotConnected(*m_strand, result);
        }
        return kConnectSequence;
    }
    if (method == utils::kDisconnectMethod) {
        if (isConnected()) {
            m_strand->schedule([self = self()] { self->disconnect(); });
        }
        // "disconnect" succeeds even if there was nothing to close, and the result is posted
        // without waiting for the scheduled closing.
        postResult(*m_strand, result, kStatusOk, {});
        return kNoSequence;
    }
    // The pointer is held for the whole send, so a connection replaced meanwhile stays alive. It
    // may also be down already; `RPCConnection::sendRequest` then fails the result.
    if (const auto connection = getConnection(); connection && !m_strand->isMuted()) {
        return send(*connection);
    }
    postNotConnected(*m_strand, result);
    return kNoSequence;
}

std::int64_t RPCClient::request(std::string_view method, const bson::BSONObj& params, const ResultPtr& result,
                                int compression) {
    return routeRequest(method, result, [&](RPCConnection& connection) {
        return connection.call(method, params, result, compression);
    });
}

// The finished body already names its function, so `method` serves the routing alone. For
// "connect" and "disconnect" the body is not used.
std::int64_t RPCClient::requestWithBuilder(std::string_view method, NetPackageAlloc& body, const ResultPtr& result,
                                           int compression) {
    return routeRequest(method, result, [&](RPCConnection& connection) {
        return connection.callWithBuilder(body, result, compression);
    });
}

bson::BSONObj RPCClient::call(std::string_view method, const bson::BSONObj& params, int compression) {
    const auto result = makeResult(Replies::One, Caller::Waits, nullptr);
    request(method, params, result, compression);
    return awaitReply(*result);
}

std::int64_t RPCClient::asyncCall(std::string_view method, const bson::BSONObj& params, RPCCallback callback,
                                  int compression) {
    return request(method, params, makeResult(Replies::One, Caller::GoesOn, std::move(callback)), compression);
}

bson::BSONObj RPCClient::callPersistent(std::string_view method, const bson::BSONObj& params, RPCCallback callback,
                                        std::int64_t& sequence) {
    const auto result = makeResult(Replies::Many, Caller::Waits, std::move(callback));
    // The sequence is stored before the wait, so the caller has it even if `awaitReply` throws.
    // Persistent calls ask for no compression, but `RPCConnection::compressionFor` may still
    // choose the peer's.
    sequence = request(method, params, result, Compression::kNone);
    return awaitReply(*result);
}

std::int64_t RPCClient::asyncCallPersistent(std::string_view method, const bson::BSONObj& params,
                                            RPCCallback callback) {
    return request(method, params, makeResult(Replies::Many, Caller::GoesOn, std::move(callback)), Compression::kNone);
}

bson::BSONObj RPCClient::callWithBuilder(std::string_view method, NetPackageAlloc& body, int compression) {
    const auto result = makeResult(Replies::One, Caller::Waits, nullptr);
    requestWithBuilder(method, body, result, compression);
    return awaitReply(*result);
}

std::int64_t RPCClient::asyncCallWithBuilder(std::string_view method, NetPackageAlloc& body, RPCCallback callback,
                                             int compression) {
    return requestWithBuilder(method, body, makeResult(Replies::One, Caller::GoesOn, std::move(callback)), compression);
}

bson::BSONObj RPCClient::callPersistentWithBuilder(std::string_view method, NetPackageAlloc& body, RPCCallback callback,
                                                   std::int64_t& sequence) {
    const auto result = makeResult(Replies::Many, Caller::Waits, std::move(callback));
    sequence = requestWithBuilder(method, body, result, Compression::kNone);
    return awaitReply(*result);
}

std::int64_t RPCClient::asyncCallPersistentWithBuilder(std::string_view method, NetPackageAlloc& body,
                                                       RPCCallback callback) {
    return requestWithBuilder(method, body, makeResult(Replies::Many, Caller::GoesOn, std::move(callback)),
                              Compression::kNone);
}

void RPCClient::serve(std::string_view function, const bson::BSONObj& params, std::int64_t sequence,
                      RPCConnection& connection) {
    // Compared by address, since the connection passes itself along. A connection that has been
    // replaced thus gets no service any more.
    if (&connection == getConnection().get()) {
        RPCRequestProcessor::serve(function, params, sequence, connection);
    }
}

void RPCClient::onConnectRequest(const ResultPtr& result) {
    // `close` may have muted the strand between the scheduling of this task and its run; a connect
    // must not revive the client then.
    if (m_strand->isMuted()) {
        postNotConnected(*m_strand, result);
        return;
    }
    // Set before connecting, because `completeConnect` looks for the result here. From now on this
    // one gets the reports in place of an earlier persistent "connect".
    m_connectResult = result;
    if (isConnected()) {
        completeConnect(kStatusOk, {});
    } else {
        connect(true);
    }
}

bool RPCClient::connect(bool async) {
    // A connect by hand replaces the planned one; a timer left running would start a second
    // attempt later.
    m_strand->dispatch([self = self()] { self->m_reconnectTimer.cancel(); });
    if (!getClientSettings().isGetdAddressFromNameServer) {
        return NetClient::connect(async);
    }
    // The address is not known yet, so `NetClient::connect` has to wait until
    // `onAddressFromNameService`. True means here only that the look-up was handed over, not that
    // a connection exists.
    joinLoop();
    m_strand->dispatch([self = self()] { self->lookUpAddress(); });
    return true;
}

void RPCClient::lookUpAddress() {
    std::unique_lock lock(m_setUpMutex);
    const std::string tag = m_name;
    // `onConnectFailed` below reads the settings under the same mutex and would deadlock if it
    // were still held.
    lock.unlock();

    const auto& engine = RPCEngine::instance();
    if (!engine->getClient()) {
        // The name service would never answer, and the connect would wait for ever without a word.
        onConnectFailed(utils::makeErrorObj(utils::kErrorNotConnected));
        return;
    }
    // The answer arrives on the strand of the name service's client.
    engine->requestServer(
        tag, [self = self(), asked = generation()](const std::string& address, const bson::BSONObj& error) {
            self->scheduleFor(
                asked, [self, address, error = error.getOwned()] { self->onAddressFromNameService(address, error); });
        });
}

void RPCClient::onAddressFromNameService(const std::string& address, const bson::BSONObj& error) {
    if (!error.isEmpty()) {
        onConnectFailed(error);
        return;
    }
    std::unique_lock lock(m_setUpMutex);
    m_settings.address = address;
    // Released before connecting, as `createConnection` takes the same mutex to read the address
    // just stored.
    lock.unlock();
    // The base version is called on purpose: `RPCClient::connect` would ask the name service
    // again, and so on without end.
    NetClient::connect(true);
}

// Works on a snapshot of settings and handlers taken under one lock, so a change made meanwhile
// affects the next connection and never half of this one. An address that yields port 0 gives no
// connection.
NetConnectionPtr RPCClient::createConnection() {
    std::unique_lock lock(m_setUpMutex);
    const ClientSettings settings = m_settings;
    RPCConnection::Handlers handlers{.push = m_pushHandler, .raw = m_rawHandler};
    lock.unlock();

    std::string host;
    std::uint16_t port = 0;
    utils::parseHostPort(settings.address, host, port);
    setAddress(std::move(host), port);
    if (port == 0) {
        return nullptr;
    }

    auto connection = std::make_shared<RPCConnection>(m_strand, makeSocket(settings));
    // The connection locks this pointer for each request and does not own the client, so the two
    // do not keep each other alive.
    connection->setRequestProcessor(self());
    connection->setHandlers(std::move(handlers));
    connection->setHeartbeatInterval(std::chrono::seconds(settings.keepAliveCheckSecond));
    connection->setReceiveTimeout(std::chrono::seconds(settings.timeoutSecond));
    connection->setDumpDirectory(settings.packageDir);
    return connection;
}

std::shared_ptr<NetSocket> RPCClient::makeSocket(const ClientSettings& settings) {
    if (!settings.isUseSSL) {
        return makeCommonSocket(m_strand);
    }
    return makeSSLSocket(m_strand, settings.sslCaPath, verifyCertificate);
}

// OpenSSL calls this for the certificates of the chain, and false refuses the one at hand. It
// never overrules OpenSSL: a pass stays a pass, and a failure is described in `report` and stays a
// failure. Depth 0 is the server's own certificate, higher numbers are its issuers.
bool RPCClient::verifyCertificate(bool preverified, X509_STORE_CTX* chain, std::string& report) {
    if (preverified) {
        return true;
    }
    report += "-Error with certificate at depth: " + std::to_string(X509_STORE_CTX_get_error_depth(chain)) + '\n';
    // There need not be a current certificate for an error, so issuer and subject are optional in
    // the report.
    if (const X509* certificate = X509_STORE_CTX_get_current_cert(chain)) {
        report += "  issuer   = " + oneLine(X509_get_issuer_name(certificate)) + '\n';
        report += "  subject  = " + oneLine(X509_get_subject_name(certificate)) + '\n';
    }
    const int error = X509_STORE_CTX_get_error(chain);
    report += "  err " + std::to_string(error) + ':' + X509_verify_cert_error_string(error) + '\n';
    // A signature that does not verify leaves the crypto layer's own error ("EVP lib") queued first, and the handshake
    // would report that one. Every refusal of the certificate is to read "certificate verify failed".
    ERR_clear_error();
    return false;
}

void RPCClient::onConnected(const NetConnectionPtr& connection) {
    // The timers are started before the connect is reported, so a callback that runs at once finds
    // the connection fully set up.
    connection->startRecvTimeout();
    connection->startHeartbeat();
    completeConnect(kStatusOk, {});
}

void RPCClient::onDisconnected(ErrorCode error, const NetConnectionPtr& /*connection*/) {
    // A loss is treated like a failed attempt: it starts the reconnect timer and reaches a
    // persistent "connect" as an error.
    onConnectFailed(makeNetErrorBson(error));
}

void RPCClient::onConnectException(ErrorCode /*error*/, const std::string& text) {
    onConnectFailed(makeNetErrorBson(text));
}

void RPCClient::onConnectFailed(const bson::BSONObj& error) {
    // The timer comes first, so that the callback can still call it off.
    if (const int delay = getClientSettings().reconnectSecond; delay > 0 && !m_strand->isMuted()) {
        m_reconnectTimer.start(std::chrono::seconds(delay), [self = self()] { self->onReconnectTimer(); });
    }
    completeConnect(kStatusError, error);
}

void RPCClient::onReconnectTimer() {
    // Goes through the full `connect`, so a server found by name is looked up anew and may have
    // moved.
    connect(true);
}

void RPCClient::completeConnect(int status, const bson::BSONObj& object) {
    // Nothing to report to: the attempt came from the timer or a direct `connect`, or the
    // "connect" has been answered.
    if (!m_connectResult) {
        return;
    }
    const ResultPtr result =
        m_connectResult->isPersistent() ? m_connectResult : std::exchange(m_connectResult, nullptr);
    runLoggingExceptions(this, "net::RPCClient::completeConnect", [&] { result->setResult(status, object); });
}

void RPCClient::onLoopStopped() {
    const auto connection = getConnection();
    // Without a live connection, or with a strand that takes no callbacks, no loss is reported and
    // the client is just shut down.
    if (!connection || !connection->isConnected() || !m_strand->takesCallbacks()) {
        shutDown();
        return;
    }
    // The owner has not closed the client, and waits for the calls it has made: they fail as with a loss, and the
    // connect reports the loss, once the loop is down and the owner's callbacks may run on this thread.
    std::vector<IResultPtr> calls = connection->abandonCalls();
    // Copied before `shutDown`, which resets the member. The calls were likewise taken out first,
    // since dropping the connection would discard them without completion.
    ResultPtr connectResult = m_connectResult;
    shutDown();
    m_strand->loop().afterStop([calls = std::move(calls), connectResult = std::move(connectResult)] {
        const bson::BSONObj loss = makeNetErrorBson(ENetError::Stopped);
        for (const ResultPtr& call : calls) {
            runLoggingExceptions(call.get(), "net::RPCClient::onLoopStopped",
                                 [&] { call->setResult(kStatusError, loss); });
        }
        if (connectResult) {
            runLoggingExceptions(connectResult.get(), "net::RPCClient::onLoopStopped",
                                 [&] { connectResult->setResult(kStatusError, loss); });
        }
    });
}

void RPCClient::close() {
    // Muting comes first, so that no callback starts while the shutdown waits for its turn. The
    // rest runs on the strand because it touches `m_connectResult`.
    m_strand->mute();
    m_strand->schedule([self = self()] { self->shutDown(); });
}

void RPCClient::shutDown() {
    dropConnection();
    // Callbacks and handlers may own a pointer to this client. Letting them go breaks such a
    // cycle, which would otherwise keep the client alive for ever.
    m_connectResult.reset();
    setPushHandler(nullptr);
    setRawHandler(nullptr);
}

} // namespace net
