// The server's pushes, sorted into callbacks.

#include "implement/Convert.h"
#include "implement/KvTraderApiImp.h"
#include "implement/Markets.h"
#include "implement/TextField.h"
#include "log/pqLog.h"
#include "records/TypeInfo.h"
#include "utils/Gbk.h"

namespace kvi {
namespace {

/// A derived record, such as a futures order, is reported like its base.
int dispatchIdOf(const pqservice::IData& record) {
    const pqservice::TypeInfo& type = record.getTypeInfo();
    return type.m_nBaseTypeId != pqservice::kNoTypeId ? type.m_nBaseTypeId : type.m_nTypeId;
}

/// A task that a user or a "terminate" action ended has not failed. Only its message tells.
bool hasFailed(const pqservice::CTaskDetail& task) {
    const auto mentions = [&](const std::string& word) { return task.m_strMsg.find(word) != std::string::npos; };
    return task.m_eStatus > pqservice::ETaskStatus::Finished && !mentions(utils::gbk<"用户">()) &&
           !mentions(utils::gbk<"终止任务">());
}

std::string_view accountIdOf(const pqservice::CTaskDetail& task) {
    if (task.m_orders.empty() || !task.m_orders.front() || !task.m_orders.front()->m_accountInfo) {
        return {};
    }
    return task.m_orders.front()->m_accountInfo->m_strAccountID;
}

} // namespace

void KvTraderApiImplement::onPushLoginStatus(const pqservice::CAccountInfoPtr& account, int status,
                                             const std::string& message) {
    if (hasCallback() && account) {
        notify(&KvTraderApiCallback::onRtnLoginStatus, accountKey(*account).c_str(), EBrokerLoginStatus{status},
               message.c_str());
    }
}

void KvTraderApiImplement::onPushDeliveryStatus(const pqservice::CAccountInfoPtr& account, bool success,
                                                const std::string& message) {
    if (hasCallback() && account) {
        notify(&KvTraderApiCallback::onRtnDeliveryStatus, accountKey(*account).c_str(), success, message.c_str());
    }
}

void KvTraderApiImplement::onPushDatas(const pqservice::CAccountInfoPtr& account, const Records& records) {
    if (hasCallback()) {
        for (const pqservice::IDataPtr& record : records) {
            onPushData(account, record, {});
        }
    }
}

void KvTraderApiImplement::onPushData(const pqservice::CAccountInfoPtr& account, const pqservice::IDataPtr& record,
                                      const PQError& error) {
    if (!hasCallback() || !account || !record || !error.isSuccess()) {
        return;
    }
    // The id comes from the record's own class, not from the wire, so each of these casts holds.
    switch (dispatchIdOf(*record)) {
    case pqservice::COrderCommand::kTypeId:
        return onPushed(static_cast<const pqservice::COrderCommand&>(*record));
    case pqservice::CTaskDetail::kTypeId:
        return onPushed(static_cast<const pqservice::CTaskDetail&>(*record));
    case pqservice::COrderDetail::kTypeId:
        return onPushed(static_cast<const pqservice::COrderDetail&>(*record));
    case pqservice::CAccountDetail::kTypeId:
        return onPushed(static_cast<const pqservice::CAccountDetail&>(*record), *account);
    case pqservice::CDealDetail::kTypeId:
        return onPushed(static_cast<const pqservice::CDealDetail&>(*record));
    case pqservice::COrderError::kTypeId:
        return onPushed(static_cast<const pqservice::COrderError&>(*record));
    case pqservice::CCancelError::kTypeId:
        return onPushed(static_cast<const pqservice::CCancelError&>(*record));
    case pqservice::CProductNetValue::kTypeId:
        return onPushed(static_cast<const pqservice::CProductNetValue&>(*record));
    default:
        return;
    }
}

void KvTraderApiImplement::onPushed(const pqservice::CTaskDetail& task) {
    if (!task.m_kvTag || !hasFailed(task)) {
        return;
    }
    COrderError error;
    copyText(error.m_strAccountID, accountIdOf(task));
    error.m_nErrorID = static_cast<int>(task.m_eStatus);
    copyText(error.m_strErrorMsg, task.m_strMsg);
    error.m_nCommandID = task.m_kvTag->m_nCommandID;
    PQ_LOG_FORMAT(Info, "KV_CTaskDetail failure, accountID: %1%, orderID: %2%, errorMsg: %3%", error.m_strAccountID,
                  error.m_nCommandID, error.m_strErrorMsg);
    notify(&KvTraderApiCallback::onRtnOrderError, &error);
}

void KvTraderApiImplement::onPushed(const pqservice::COrderDetail& record) {
    const auto detail = converted<COrderDetail>(record);
    notify(&KvTraderApiCallback::onRtnOrderDetail, &detail);
    PQ_LOG_FORMAT(
        Info, "onRtnOrderDetail, accountID: %1%, volumeTraded: %2%, instrumentID: %3%, orderSysID: %4%, orderID: %5%",
        detail.m_strAccountID, detail.m_nVolumeTraded, detail.m_strInstrumentID, detail.m_strOrderSysID,
        detail.m_nCommandID);
}

void KvTraderApiImplement::onPushed(const pqservice::CAccountDetail& record, const pqservice::CAccountInfo& pushedFor) {
    const pqservice::CAccountInfo& account = record.m_accountInfo ? *record.m_accountInfo : pushedFor;
    const std::string& key = accountKey(account);
    auto funds = converted<CAccountDetail>(record);
    copyText(funds.m_strAccountID, key);
    notify(&KvTraderApiCallback::onRtnAccountDetail, key.c_str(), &funds);

    const auto* credit = dynamic_cast<const pqservice::CCreditAccountDetail*>(&record);
    if (credit != nullptr && brokerTypeOf(account) == pqservice::EKVBrokerType::Credit) {
        const auto figures = converted<CCreditAccountDetail>(*credit);
        notify(&KvTraderApiCallback::onRtnCreditAccountDetail, key.c_str(), &figures);
    }
}

void KvTraderApiImplement::onPushed(const pqservice::CDealDetail& record) {
    const auto deal = converted<CDealDetail>(record);
    notify(&KvTraderApiCallback::onRtnDealDetail, &deal);
    PQ_LOG_FORMAT(Info,
                  "onRtnDealDetail, accountID: %1%, volume: %2%, instrumentID: %3%, orderSysID: %4%, traderID: %5%, "
                  "orderID: %6%",
                  deal.m_strAccountID, deal.m_nVolume, deal.m_strInstrumentID, deal.m_strOrderSysID, deal.m_strTradeID,
                  deal.m_nCommandID);
}

void KvTraderApiImplement::onPushed(const pqservice::COrderError& record) {
    reportOrderError(converted<COrderError>(record));
}

void KvTraderApiImplement::reportOrderError(const COrderError& error) {
    PQ_LOG_FORMAT(Info, "onRtnOrderError, accountID: %1%, orderID: %2%, errorMsg: %3%", error.m_strAccountID,
                  error.m_nCommandID, error.m_strErrorMsg);
    notify(&KvTraderApiCallback::onRtnOrderError, &error);
}

void KvTraderApiImplement::onPushed(const pqservice::CCancelError& record) {
    const auto error = converted<CCancelError>(record);
    PQ_LOG(Info, "onRtnCancelError, accountID: %s, orderID: %d, requestID: %d, errorID: %d, errorMsg: %s",
           error.m_strAccountID, error.m_nCommandID, record.RequestID, error.m_nErrorID, error.m_strErrorMsg);
    notify(&KvTraderApiCallback::onRtnCancelError, &error);
}

void KvTraderApiImplement::onPushed(const pqservice::CProductNetValue& record) {
    const auto value = converted<CNetValue>(record);
    notify(&KvTraderApiCallback::onRtnNetValue, &value);
}

} // namespace kvi
