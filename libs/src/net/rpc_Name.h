#pragma once

#include "net/RPCClient.h"
#include "net/Stub.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace net {

/// The stub of the name service, which knows the address of each server by its tag.
///
/// Without a client a blocking form returns with its outputs untouched, and an asynchronous form never calls back. A
/// reply field that is absent leaves its output as it was.
class rpc_NameService_client {
public:
    using Tags = std::map<std::string, std::string>;
    using AddressCompletion = std::function<void(const std::string& address, const bson::BSONObj& error)>;
    using TagInfoCompletion =
        std::function<void(const std::vector<std::string>& servers, const Tags& tags, const bson::BSONObj& error)>;

    virtual ~rpc_NameService_client() = default;

    /// Any thread: the engine replaces its client while others may be asking for addresses.
    /// @{
    void setClient(RPCClientPtr client);
    RPCClientPtr getClient() const;
    /// @}

    void installPushHandler();
    /// The name service pushes nothing that matters to a client.
    static void onPush(std::string_view /*method*/, const bson::BSONObj& /*params*/) {}

    /// The transport, which an owner may replace. These need a client.
    /// @{
    virtual bson::BSONObj call(std::string_view method, const bson::BSONObj& params);
    virtual void asyncCall(std::string_view method, const bson::BSONObj& params, RPCCallback callback);
    virtual bson::BSONObj callPersistent(std::string_view method, const bson::BSONObj& params, RPCCallback callback,
                                         std::int64_t& sequence);
    virtual std::int64_t asyncCallPersistent(std::string_view method, const bson::BSONObj& params,
                                             RPCCallback callback);
    /// @}

    virtual void connect(bson::BSONObj* errorInfo);
    /// The completion runs again at every later connection and loss.
    virtual void connect(const ConnectCompletion& completion);
    virtual void on_connect(const bson::BSONObj& result, const bson::BSONObj& error, bool first,
                            const ConnectCompletion& completion);

    virtual void disconnect(bool& success, bson::BSONObj* errorInfo);
    virtual void disconnect(const SuccessCompletion& completion);
    /// The reply handler of `disconnect`, `registerServer` and `unregisterServer`.
    virtual void on_success(const bson::BSONObj& result, const bson::BSONObj& error, bool first,
                            const SuccessCompletion& completion);

    virtual void registerServer(std::string_view tag, std::string_view address, bool& success,
                                bson::BSONObj* errorInfo);
    virtual void registerServer(std::string_view tag, std::string_view address, const SuccessCompletion& completion);

    virtual void unregisterServer(std::string_view tag, std::string_view address, bool& success,
                                  bson::BSONObj* errorInfo);
    virtual void unregisterServer(std::string_view tag, std::string_view address, const SuccessCompletion& completion);

    virtual void requestServer(std::string_view tag, std::string& address, bson::BSONObj* errorInfo);
    virtual void requestServer(std::string_view tag, const AddressCompletion& completion);
    virtual void on_requestServer(const bson::BSONObj& result, const bson::BSONObj& error, bool first,
                                  const AddressCompletion& completion);

    /// `tags` is added to, and a key that it has already keeps its value.
    virtual void getTagInfo(std::string_view tag, std::vector<std::string>& servers, Tags& tags,
                            bson::BSONObj* errorInfo);
    virtual void getTagInfo(std::string_view tag, const TagInfoCompletion& completion);
    virtual void on_getTagInfo(const bson::BSONObj& result, const bson::BSONObj& error, bool first,
                               const TagInfoCompletion& completion);

private:
    RPCClientPtr requireClient() const;

    template <class Read>
    void callAndRead(std::string_view method, const bson::BSONObj& params, bson::BSONObj* errorInfo, Read read);
    template <class Handler, class Completion>
    void callWithHandler(std::string_view method, const bson::BSONObj& params, Handler handler,
                         const Completion& completion);

    mutable std::mutex m_clientMutex;
    RPCClientPtr m_client;
};

} // namespace net
