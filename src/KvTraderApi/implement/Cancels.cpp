// Withdrawing a whole command, or one order at the exchange.

#include "implement/KvTraderApiImp.h"
#include "implement/Markets.h"
#include "implement/TextField.h"
#include "log/pqLog.h"
#include "utils/Gbk.h"

namespace kvi {

using utils::PQError;

void KvTraderApiImplement::cancel(int orderId, int requestId) {
    const auto send = [&] {
        pqservice::EKvTraderType tradeType{};
        PQError error = checkCCancelInfo(orderId, tradeType);
        if (!error.isSuccess()) {
            PQ_LOG(Info, "[cancel] orderID: %d, nRequestId: %d, errorMsg: %s", orderId, requestId,
                   error.getErrorMsg().c_str());
            return error;
        }
        PQ_LOG(Info, "[cancel] orderID: %d, nRequestId: %d", orderId, requestId);
        updateCommandStatus(orderId, COMMAND_CANCELLED, currentUserName(),
                            static_cast<int>(traderTypeOfCommand(tradeType)),
                            std::bind_front(&KvTraderApiImplement::onCancel, this, requestId), kCompressed);
        return error;
    };
    submit(send, [&](const PQError& why) { notify(&KvTraderApiCallback::onCancel, requestId, makeKvError(why)); });
}

// Whether the command can still be cancelled is for the server to say; the status we know may be stale.
PQError KvTraderApiImplement::checkCCancelInfo(int orderId, pqservice::EKvTraderType& tradeType) const {
    const std::shared_lock lock(m_commandStatusMutex);
    const auto known = m_mapCommandStatus.find(orderId);
    if (known == m_mapCommandStatus.end()) {
        PQ_LOG_FORMAT(Info, "orderid %1% ", orderId);
        return makePQError(utils::gbk<"撤单失败，当前用户无法撤销该指令">(), utils::kErrorFreeText);
    }
    tradeType = known->second.tradeType;
    return {};
}

void KvTraderApiImplement::onCancel(int requestId, const PQError& error, const bson::BSONObj& errorInfo) {
    if (!hasCallback()) {
        return;
    }
    const KvError outcome = outcomeOf(error, errorInfo);
    if (outcome.isSuccess()) {
        PQ_LOG(Info, "[onCancel] cancel success. nRequestID: %d", requestId);
    } else {
        PQ_LOG(Info, "[onCancel] cancel failure. nRequestID: %d, errorMsg: %s", requestId,
               errorInfo.toString().c_str());
    }
    notify(&KvTraderApiCallback::onCancel, requestId, outcome);
}

void KvTraderApiImplement::cancelOrder(const char* accountID, const char* orderSysID, const char* exchangeID,
                                       const char* instrumentID, int requestId) {
    const auto send = [&] {
        if (anyNull(accountID, orderSysID, exchangeID, instrumentID)) {
            return PQError(utils::kErrorInvalidParameter);
        }
        const pqservice::CAccountInfoPtr account = findAccount(accountID);
        if (!account) {
            return PQError(utils::kErrorAccountNotFound);
        }
        cancel(
            makeCancelRequest(account, orderSysID, exchangeID, instrumentID),
            [this, requestId](const PQError& error, const auto& /*reply*/, const bson::BSONObj& errorInfo) {
                onCancelOrder(requestId, error, errorInfo);
            },
            kCompressed);
        return PQError();
    };
    submit(send, [&](const PQError& why) { notify(&KvTraderApiCallback::onCancelOrder, requestId, makeKvError(why)); });
}

void KvTraderApiImplement::onCancelOrder(int requestId, const PQError& error, const bson::BSONObj& errorInfo) {
    if (!hasCallback()) {
        return;
    }
    const KvError outcome = outcomeOf(error, errorInfo);
    if (outcome.isSuccess()) {
        PQ_LOG(Info, "[onCancelOrder] cancelOrder success. nRequestID: %d, nRequestID: %d", requestId, requestId);
    } else {
        PQ_LOG(Info, "[onCancelOrder] cancelOrder failure. nRequestID: %d, errorMsg: %s", requestId,
               errorInfo.toString().c_str());
    }
    notify(&KvTraderApiCallback::onCancelOrder, requestId, outcome);
}

} // namespace kvi
