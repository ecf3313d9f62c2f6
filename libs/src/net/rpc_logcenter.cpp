#include "net/rpc_logcenter.h"

#include "net/RPCEngine.h"
#include "records/GetField.h"
#include "utils/Constants.h"
#include "utils/PQError.h"

#include <stdexcept>
#include <utility>

namespace net {
namespace {

using bson::BSONObj;
using pqservice::getField;

constexpr char kWriteLog[] = "writeLog";

BSONObj notConnected() {
    return utils::makeErrorObj(utils::kErrorNotConnected);
}

NetPackageAlloc& bodyOf(const IRPCParamBuilderPtr& builder) {
    return builder ? builder->allocator() : NetPackageAlloc::instance();
}

void recordTraffic(std::string_view name, const BSONObj& object) {
    RPCEngine::instance()->getTrafficWatch()->record(name, object.objsize());
}

} // namespace

rpc_logcenter_client::rpc_logcenter_client(RPCClientPtr client) : m_client(std::move(client)) {
    if (m_client) {
        m_client->setPushHandler(rpc_NameService_client::onPush);
    }
}

RPCClient& rpc_logcenter_client::requireClient() const {
    if (!m_client) {
        throw std::logic_error("the log centre has no client");
    }
    return *m_client;
}

BSONObj rpc_logcenter_client::callWithBuilder(std::string_view method, const IRPCParamBuilderPtr& builder,
                                              int compression) {
    return requireClient().callWithBuilder(method, bodyOf(builder), compression);
}

void rpc_logcenter_client::asyncCallWithBuilder(std::string_view method, const IRPCParamBuilderPtr& builder,
                                                RPCCallback callback, int compression) {
    requireClient().asyncCallWithBuilder(method, bodyOf(builder), std::move(callback), compression);
}

BSONObj rpc_logcenter_client::callPersistentWithBuilder(std::string_view method, const IRPCParamBuilderPtr& builder,
                                                        RPCCallback callback, std::int64_t& sequence) {
    return requireClient().callPersistentWithBuilder(method, bodyOf(builder), std::move(callback), sequence);
}

std::int64_t rpc_logcenter_client::asyncCallPersistentWithBuilder(std::string_view method,
                                                                  const IRPCParamBuilderPtr& builder,
                                                                  RPCCallback callback) {
    return requireClient().asyncCallPersistentWithBuilder(method, bodyOf(builder), std::move(callback));
}

void rpc_logcenter_client::connect(BSONObj* errorInfo) {
    if (!m_client) {
        setErrorInfo(errorInfo, notConnected());
        return;
    }
    catchErrorInfo(errorInfo, [&] {
        setErrorInfo(errorInfo, callWithBuilder(utils::kConnectMethod, nullptr, Compression::kNone));
    });
}

void rpc_logcenter_client::connect(const ConnectCompletion& completion) {
    if (!m_client) {
        on_connect({}, notConnected(), true, completion);
        return;
    }
    asyncCallPersistentWithBuilder(utils::kConnectMethod, nullptr,
                                   bindReplyHandler(this, &rpc_logcenter_client::on_connect, completion));
}

void rpc_logcenter_client::on_connect(const BSONObj& /*result*/, const BSONObj& error, bool /*first*/,
                                      const ConnectCompletion& completion) {
    if (completion) {
        completion(error);
    }
}

void rpc_logcenter_client::disconnect(bool& success, BSONObj* errorInfo) {
    if (!m_client) {
        setErrorInfo(errorInfo, notConnected());
        return;
    }
    catchErrorInfo(errorInfo, [&] {
        getField("success", success, callWithBuilder(utils::kDisconnectMethod, nullptr, Compression::kNone));
    });
}

void rpc_logcenter_client::disconnect(const SuccessCompletion& completion) {
    if (!m_client) {
        on_disconnect({}, notConnected(), true, completion);
        return;
    }
    asyncCallWithBuilder(utils::kDisconnectMethod, nullptr,
                         bindReplyHandler(this, &rpc_logcenter_client::on_disconnect, completion), Compression::kNone);
}

void rpc_logcenter_client::on_disconnect(const BSONObj& result, const BSONObj& error, bool /*first*/,
                                         const SuccessCompletion& completion) {
    completeWithSuccess(result, error, completion);
}

IRPCParamBuilderPtr rpc_logcenter_client::buildWriteLog(std::string_view serviceTag, std::string_view content,
                                                        std::string_view typeID, std::string_view logLevel) {
    IRPCParamBuilderPtr builder = createParamBuilder();
    builder->setFunc(kWriteLog);
    builder->params()
        .append("serviceTag", serviceTag)
        .append("content", content)
        .append("typeID", typeID)
        .append("logLevel", logLevel);
    builder->finish();
    return builder;
}

void rpc_logcenter_client::writeLog(std::string_view serviceTag, std::string_view content, std::string_view typeID,
                                    std::string_view logLevel, bool& success, BSONObj* errorInfo, int compression) {
    if (!m_client) {
        setErrorInfo(errorInfo, notConnected());
        return;
    }
    const IRPCParamBuilderPtr builder = buildWriteLog(serviceTag, content, typeID, logLevel);
    catchErrorInfo(errorInfo, [&] { getField("success", success, callWithBuilder(kWriteLog, builder, compression)); });
}

void rpc_logcenter_client::writeLog(std::string_view serviceTag, std::string_view content, std::string_view typeID,
                                    std::string_view logLevel, const SuccessCompletion& completion, int compression) {
    if (!m_client) {
        on_writeLog({}, notConnected(), true, completion);
        return;
    }
    const IRPCParamBuilderPtr builder = buildWriteLog(serviceTag, content, typeID, logLevel);
    recordTraffic(kWriteLog, builder->result());
    asyncCallWithBuilder(kWriteLog, builder, bindReplyHandler(this, &rpc_logcenter_client::on_writeLog, completion),
                         compression);
}

void rpc_logcenter_client::on_writeLog(const BSONObj& result, const BSONObj& error, bool /*first*/,
                                       const SuccessCompletion& completion) {
    bool success = false;
    BSONObj failure = error;
    if (error.isEmpty()) {
        try {
            getField("success", success, result);
        } catch (...) {
            failure = makeParseErrorBson();
        }
    }
    if (completion) {
        completion(success, failure);
    }
    recordTraffic("on_writeLog", result);
}

} // namespace net
