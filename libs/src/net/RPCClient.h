#pragma once

#include "net/NetClient.h"
#include "net/RPCCallback.h"
#include "net/RPCRequestProcessor.h"
#include "net/Settings.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct x509_store_ctx_st;

namespace net {

class IResult;
class NetPackageAlloc;
class NetSocket;

/// One server, as the service stubs see it: calls, pushes, and news of the connection. It must be owned by a shared
/// pointer. Any thread may call any function, callbacks included; all callbacks run on the client's strand.
///
/// A failed call has one of these as its error:
/// - {"error": params} if the server answered with an error;
/// - {"error": text, "isNetError": true} if the connection was lost;
/// - the error object of 200000 if there was no connection, or of 200003 if a blocking call timed out.
///
/// The client answers two methods itself. "connect" connects if need be and reports the outcome; called persistently it
/// reports every later connection and loss too, until another "connect" takes its place. "disconnect" closes the
/// connection if it is up, and the calls pending on it are dropped without completion.
class RPCClient : public RPCRequestProcessor, public NetClient {
public:
    RPCClient(std::shared_ptr<EventLoop> loop, const std::string& host, std::uint16_t port);

    /// These take effect with the next connection.
    /// @{
    void setClientSettings(const ClientSettings& settings);
    void setPushHandler(PushHandler handler);
    void setRawHandler(RawHandler handler);
    /// The tag under which the name service knows the server.
    void setName(std::string name);
    /// @}

    ClientSettings getClientSettings() const;

    /// Waits for the reply, for `requestTimeoutSecond` at most, and throws the error as a `bson::BSONObj`. Not for use
    /// in callbacks, where it would hold up its own reply.
    bson::BSONObj call(std::string_view method, const bson::BSONObj& params, int compression = Compression::kNone);

    /// Returns the request's sequence number. The callback, which may be empty, runs once and never from inside this
    /// call. There is no time-out.
    std::int64_t asyncCall(std::string_view method, const bson::BSONObj& params, RPCCallback callback,
                           int compression = Compression::kNone);

    /// Like `call`, but the replies after the first go to the callback, until one has status 1 or the connection ends.
    bson::BSONObj callPersistent(std::string_view method, const bson::BSONObj& params, RPCCallback callback,
                                 std::int64_t& sequence);

    /// Like `asyncCall`, but every reply goes to the callback.
    std::int64_t asyncCallPersistent(std::string_view method, const bson::BSONObj& params, RPCCallback callback);

    /// The same four for a body that an `IRPCParamBuilder` has finished.
    /// @{
    bson::BSONObj callWithBuilder(std::string_view method, NetPackageAlloc& body, int compression = Compression::kNone);
    std::int64_t asyncCallWithBuilder(std::string_view method, NetPackageAlloc& body, RPCCallback callback,
                                      int compression = Compression::kNone);
    bson::BSONObj callPersistentWithBuilder(std::string_view method, NetPackageAlloc& body, RPCCallback callback,
                                            std::int64_t& sequence);
    std::int64_t asyncCallPersistentWithBuilder(std::string_view method, NetPackageAlloc& body, RPCCallback callback);
    /// @}

    /// Asks the name service for the address first, if the settings say so; that is always asynchronous, and fails with
    /// the error object of 200000 when the engine has no name service.
    bool connect(bool async) override;

    /// Ends the client for good: the connection is closed, nothing reconnects it, and no completion, push or posted
    /// function starts from here on. Unless it is called on a network thread, it also waits for one that is running.
    void close();

    /// The connection last created, whether it is up or not; null before the first attempt, and for one that a derived
    /// class made without the RPC protocol, which then takes no calls.
    std::shared_ptr<RPCConnection> getConnection() const;

    /// Ignores a request that did not arrive on the current connection.
    void serve(std::string_view function, const bson::BSONObj& params, std::int64_t sequence,
               RPCConnection& connection) override;

protected:
    /// The socket of the next connection: plain or TLS, as the settings say.
    virtual std::shared_ptr<NetSocket> makeSocket(const ClientSettings& settings);

private:
    using ResultPtr = std::shared_ptr<IResult>;
    enum class Replies { One, Many };
    enum class Caller { Waits, GoesOn };

    void onConnected(const NetConnectionPtr& connection) override;
    void onDisconnected(ErrorCode error, const NetConnectionPtr& connection) override;
    void onConnectException(ErrorCode error, const std::string& text) override;
    NetConnectionPtr createConnection() override;
    void onLoopStopped() override;

    static bool verifyCertificate(bool preverified, x509_store_ctx_st* chain, std::string& report);

    std::shared_ptr<RPCClient> self();
    ResultPtr makeResult(Replies replies, Caller caller, RPCCallback callback) const;
    std::int64_t request(std::string_view method, const bson::BSONObj& params, const ResultPtr& result,
                         int compression);
    std::int64_t requestWithBuilder(std::string_view method, NetPackageAlloc& body, const ResultPtr& result,
                                    int compression);
    template <class Send>
    std::int64_t routeRequest(std::string_view method, const ResultPtr& result, Send send);

    void onConnectRequest(const ResultPtr& result);
    void lookUpAddress();
    void onAddressFromNameService(const std::string& address, const bson::BSONObj& error);
    void onConnectFailed(const bson::BSONObj& error);
    void onReconnectTimer();
    void completeConnect(int status, const bson::BSONObj& object);
    void shutDown();

    mutable std::mutex m_setUpMutex; ///< guards the next four
    ClientSettings m_settings;
    std::string m_name;
    PushHandler m_pushHandler;
    RawHandler m_rawHandler;

    ResultPtr m_connectResult; ///< on the strand only
};

using RPCClientPtr = std::shared_ptr<RPCClient>;

} // namespace net
