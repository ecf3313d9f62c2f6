#include "implement/ServiceStub.h"

#include "net/PackageHeader.h"
#include "net/RPCClient.h"
#include "net/RPCEngine.h"
#include "net/TrafficWatch.h"
#include "utils/Constants.h"

namespace pqservice {

bson::BSONObj ServiceStub::call(std::string_view method, const bson::BSONObj& params, int compression) {
    return m_client->call(method, params, compression);
}

void ServiceStub::asyncCall(std::string_view method, const bson::BSONObj& params, net::RPCCallback completion,
                            int compression) {
    m_client->asyncCall(method, params, std::move(completion), compression);
}

bson::BSONObj ServiceStub::callPersistent(std::string_view method, const bson::BSONObj& params,
                                          net::RPCCallback completion, std::int64_t& requestId) {
    return m_client->callPersistent(method, params, std::move(completion), requestId);
}

std::int64_t ServiceStub::asyncCallPersistent(std::string_view method, const bson::BSONObj& params,
                                              net::RPCCallback completion) {
    return m_client->asyncCallPersistent(method, params, std::move(completion));
}

void ServiceStub::connect(bson::BSONObj* errorInfo) {
    // The reply to "connect" is the empty object, which as error information says that all went well.
    if (const auto reply = tryCall(utils::kConnectMethod, {}, errorInfo, net::Compression::kNone)) {
        net::setErrorInfo(errorInfo, *reply);
    }
}

void ServiceStub::connect(const net::ConnectCompletion& callback) {
    net::RPCCallback completion = net::bindReplyHandler(this, &ServiceStub::on_connect, callback);
    if (requireClient(completion)) {
        asyncCallPersistent(utils::kConnectMethod, {}, std::move(completion));
    }
}

void ServiceStub::on_connect(const bson::BSONObj& /*reply*/, const bson::BSONObj& errorInfo, bool /*first*/,
                             const net::ConnectCompletion& callback) {
    if (callback) {
        callback(errorInfo);
    }
}

void ServiceStub::disconnect(bool& success, bson::BSONObj* errorInfo) {
    invoke(utils::kDisconnectMethod, {}, errorInfo, net::Compression::kNone, Target{"success", success});
}

void ServiceStub::disconnect(const net::SuccessCompletion& callback) {
    net::RPCCallback completion = net::bindReplyHandler(this, &ServiceStub::on_disconnect, callback);
    if (requireClient(completion)) {
        asyncCall(utils::kDisconnectMethod, {}, std::move(completion), net::Compression::kNone);
    }
}

void ServiceStub::on_disconnect(const bson::BSONObj& reply, const bson::BSONObj& errorInfo, bool /*first*/,
                                const net::SuccessCompletion& callback) {
    net::completeWithSuccess(reply, errorInfo, callback);
}

void ServiceStub::installPushHandler() {
    if (m_client) {
        m_client->setPushHandler(
            [this](std::string_view method, const bson::BSONObj& params) { dispatchPush(method, params); });
    }
}

std::optional<bson::BSONObj> ServiceStub::tryCall(std::string_view method, const bson::BSONObj& params,
                                                  bson::BSONObj* errorInfo, int compression) {
    std::optional<bson::BSONObj> reply;
    if (m_client) {
        net::catchErrorInfo(errorInfo, [&] { reply = call(method, params, compression); });
    } else {
        net::setErrorInfo(errorInfo, utils::makeErrorObj(utils::kErrorNotConnected));
    }
    return reply;
}

void ServiceStub::send(std::string_view method, const bson::BSONObj& params, net::RPCCallback completion,
                       int compression) {
    if (requireClient(completion)) {
        // Counted first: once a request is on its way, nothing may throw and make it look as if it had failed.
        countTraffic(method, params);
        asyncCall(method, params, std::move(completion), compression);
    }
}

bool ServiceStub::requireClient(const net::RPCCallback& completion) const {
    if (!m_client) {
        completion({}, utils::makeErrorObj(utils::kErrorNotConnected), true);
        return false;
    }
    return true;
}

void ServiceStub::countTraffic(std::string_view counter, const bson::BSONObj& object) {
    net::RPCEngine::instance()->getTrafficWatch()->record(counter, object.objsize());
}

} // namespace pqservice
