/*
 * Client side of the name service, with a blocking and a callback form of its requests. Blocking
 * forms go through `callAndRead`, which reads the reply into the caller's variables and puts a
 * thrown error object into `errorInfo`. Callback forms bind an "on_" handler, which unpacks the
 * reply and calls the completion. Without a client these forms do nothing: outputs keep their
 * values and no completion is called. So `setClient` must come first.
 */
#include "net/rpc_Name.h"

#include "records/GetField.h"
#include "utils/Constants.h"

#include <stdexcept>
#include <utility>

namespace net {
namespace {

using bson::BSONObj;
using pqservice::getField;

// These strings are passed to the client as method names, so changing one changes which method is
// requested.
constexpr char kRegisterServer[] = "registerServer";
constexpr char kUnregisterServer[] = "unregisterServer";
constexpr char kRequestServer[] = "requestServer";
constexpr char kGetTagInfo[] = "getTagInfo";

BSONObj tagParams(std::string_view tag) {
    return bson::BSONObjBuilder().append("tag", tag).obj();
}

BSONObj serverParams(std::string_view tag, std::string_view address) {
    return bson::BSONObjBuilder().append("tag", tag).append("address", address).obj();
}

// The returned reader refers to the caller's variable and must not outlive it. `callAndRead` uses
// it before returning.
auto successInto(bool& success) {
    return [&success](const BSONObj& reply) { getField("success", success, reply); };
}

// Adds to `tags` without clearing it, so entries that the caller left there remain.
void readTagInfo(const BSONObj& reply, std::vector<std::string>& servers, rpc_NameService_client::Tags& tags) {
    getField("servers", servers, reply);

    // Keys and values alternate in one array.
    const bson::BSONElement array = reply["tags"];
    // Without an array the tags are left alone, but the servers read above still count.
    if (array.type() != bson::BSONType::Array) {
        return;
    }
    const BSONObj items = array.embeddedObject();
    std::string key;
    // For example, ["zone", "a", "rack", "b", "x"] gives zone=a and rack=b; the last key has no
    // value and is dropped.
    for (bson::BSONObjIterator item(items); item.more();) {
        pqservice::readValue(item.next(), key);
        if (item.more()) {
            std::string value;
            pqservice::readValue(item.next(), value);
            tags.emplace(key, std::move(value));
        }
    }
}

} // namespace

void rpc_NameService_client::setClient(RPCClientPtr client) {
    // After the swap the parameter holds the old client. It is destroyed after the lock guard, so
    // a client released here is not torn down under the mutex.
    const std::lock_guard lock(m_clientMutex);
    m_client.swap(client);
}

// Returns a shared pointer of the caller's own, so a client replaced during a call stays alive
// until that call is done with it.
RPCClientPtr rpc_NameService_client::getClient() const {
    const std::lock_guard lock(m_clientMutex);
    return m_client;
}

// For the generic calls below, which throw without a client instead of doing nothing.
RPCClientPtr rpc_NameService_client::requireClient() const {
    RPCClientPtr client = getClient();
    if (!client) {
        throw std::logic_error("the name service has no client");
    }
    return client;
}

// Reaches only the client that is set now. `setClient` does not install the handler, so a new
// client needs this call again.
void rpc_NameService_client::installPushHandler() {
    if (const auto client = getClient()) {
        client->setPushHandler(onPush);
    }
}

BSONObj rpc_NameService_client::call(std::string_view method, const BSONObj& params) {
    return requireClient()->call(method, params);
}

// A missing client is thrown to the caller at once and is not reported through the callback.
void rpc_NameService_client::asyncCall(std::string_view method, const BSONObj& params, RPCCallback callback) {
    requireClient()->asyncCall(method, params, std::move(callback));
}

BSONObj rpc_NameService_client::callPersistent(std::string_view method, const BSONObj& params, RPCCallback callback,
                                               std::int64_t& sequence) {
    return requireClient()->callPersistent(method, params, std::move(callback), sequence);
}

std::int64_t rpc_NameService_client::asyncCallPersistent(std::string_view method, const BSONObj& params,
                                                         RPCCallback callback) {
    return requireClient()->asyncCallPersistent(method, params, std::move(callback));
}

// Only a thrown error object ends up in `errorInfo`; exceptions of other types reach the caller.
// The reader runs inside the same guard, after the call has returned its reply.
template <class Read>
void rpc_NameService_client::callAndRead(std::string_view method, const BSONObj& params, BSONObj* errorInfo,
                                         Read read) {
    if (getClient()) {
        catchErrorInfo(errorInfo, [&] { read(call(method, params)); });
    }
}

// The bound callback holds a plain pointer to this stub and a copy of the completion, so the
// caller's completion object need not live on.
template <class Handler, class Completion>
void rpc_NameService_client::callWithHandler(std::string_view method, const BSONObj& params, Handler handler,
                                             const Completion& completion) {
    if (getClient()) {
        asyncCall(method, params, bindReplyHandler(this, handler, completion));
    }
}

void rpc_NameService_client::connect(BSONObj* errorInfo) {
    // The reply to a connect is itself stored as the error object, so `errorInfo` is overwritten
    // when the call succeeds too.
    callAndRead(utils::kConnectMethod, {}, errorInfo, [&](const BSONObj& reply) { setErrorInfo(errorInfo, reply); });
}

void rpc_NameService_client::connect(const ConnectCompletion& completion) {
    if (getClient()) {
        // Sent as a persistent call, so it cannot use `callWithHandler`, which makes an ordinary
        // one. The returned sequence number is not kept.
        asyncCallPersistent(utils::kConnectMethod, {},
                            bindReplyHandler(this, &rpc_NameService_client::on_connect, completion));
    }
}

void rpc_NameService_client::on_connect(const BSONObj& /*result*/, const BSONObj& error, bool /*first*/,
                                        const ConnectCompletion& completion) {
    if (completion) {
        completion(error);
    }
}

// `success` is written only from a reply. Callers should set it to false first, as a failed call
// leaves it unchanged.
void rpc_NameService_client::disconnect(bool& success, BSONObj* errorInfo) {
    callAndRead(utils::kDisconnectMethod, {}, errorInfo, successInto(success));
}

void rpc_NameService_client::disconnect(const SuccessCompletion& completion) {
    callWithHandler(utils::kDisconnectMethod, {}, &rpc_NameService_client::on_success, completion);
}

// Shared by disconnecting, registering and unregistering, since their replies are read for the
// same "success" field.
void rpc_NameService_client::on_success(const BSONObj& result, const BSONObj& error, bool /*first*/,
                                        const SuccessCompletion& completion) {
    completeWithSuccess(result, error, completion);
}

void rpc_NameService_client::registerServer(std::string_view tag, std::string_view address, bool& success,
                                            BSONObj* errorInfo) {
    callAndRead(kRegisterServer, serverParams(tag, address), errorInfo, successInto(success));
}

void rpc_NameService_client::registerServer(std::string_view tag, std::string_view address,
                                            const SuccessCompletion& completion) {
    callWithHandler(kRegisterServer, serverParams(tag, address), &rpc_NameService_client::on_success, completion);
}

void rpc_NameService_client::unregisterServer(std::string_view tag, std::string_view address, bool& success,
                                              BSONObj* errorInfo) {
    callAndRead(kUnregisterServer, serverParams(tag, address), errorInfo, successInto(success));
}

void rpc_NameService_client::unregisterServer(std::string_view tag, std::string_view address,
                                              const SuccessCompletion& completion) {
    callWithHandler(kUnregisterServer, serverParams(tag, address), &rpc_NameService_client::on_success, completion);
}

// `address` is touched only when a reply arrives, so after a failure it still holds what the
// caller put there.
void rpc_NameService_client::requestServer(std::string_view tag, std::string& address, BSONObj* errorInfo) {
    callAndRead(kRequestServer, tagParams(tag), errorInfo,
                [&](const BSONObj& reply) { getField("address", address, reply); });
}

void rpc_NameService_client::requestServer(std::string_view tag, const AddressCompletion& completion) {
    callWithHandler(kRequestServer, tagParams(tag), &rpc_NameService_client::on_requestServer, completion);
}

// On an error the completion gets an empty address, so it should look at `error` before using it.
void rpc_NameService_client::on_requestServer(const BSONObj& result, const BSONObj& error, bool /*first*/,
                                              const AddressCompletion& completion) {
    std::string address;
    if (error.isEmpty()) {
        getField("address", address, result);
    }
    if (completion) {
        completion(address, error);
    }
}

void rpc_NameService_client::getTagInfo(std::string_view tag, std::vector<std::string>& servers, Tags& tags,
                                        BSONObj* errorInfo) {
    callAndRead(kGetTagInfo, tagParams(tag), errorInfo,
                [&](const BSONObj& reply) { readTagInfo(reply, servers, tags); });
}

void rpc_NameService_client::getTagInfo(std::string_view tag, const TagInfoCompletion& completion) {
    callWithHandler(kGetTagInfo, tagParams(tag), &rpc_NameService_client::on_getTagInfo, completion);
}

// Starts from empty containers, so unlike the blocking form it never mixes in older entries. On an
// error the completion gets both of them empty.
void rpc_NameService_client::on_getTagInfo(const BSONObj& result, const BSONObj& error, bool /*first*/,
                                           const TagInfoCompletion& completion) {
    std::vector<std::string> servers;
    Tags tags;
    if (error.isEmpty()) {
        readTagInfo(result, servers, tags);
    }
    if (completion) {
        completion(servers, tags, error);
    }
}

} // namespace net
