// Placing orders: look the account up, check, build the command, send it, and report the id.

#include "implement/Convert.h"
#include "implement/KvTraderApiImp.h"
#include "implement/Markets.h"
#include "implement/OrderChecks.h"
#include "implement/TextField.h"
#include "log/pqLog.h"

namespace kvi {
namespace {

using pqservice::COrderCommand;
using pqservice::COrderCommandPtr;
using utils::PQError;

/// The order id that goes with an order that was never sent.
constexpr int kNoOrderId = -1;

template <class Order>
void logOrder(const char* kind, const Order& order) {
    PQ_LOG(Info, "[%s] orderInfo, account: %.*s, market: %.*s, instrument: %.*s, priceType: %d, operationType: %d",
           kind, int{sizeof order.m_strAccountID}, order.m_strAccountID, int{sizeof order.m_strMarket},
           order.m_strMarket, int{sizeof order.m_strInstrument}, order.m_strInstrument, order.m_ePriceType,
           order.m_eOperationType);
}

} // namespace

void KvTraderApiImplement::placeOrder(const void* order, int requestId, std::invocable auto send) {
    submit([&] { return order != nullptr ? send() : PQError(utils::kErrorInvalidParameter); },
           [&](const PQError& why) { notify(&KvTraderApiCallback::onOrder, requestId, kNoOrderId, makeKvError(why)); });
}

void KvTraderApiImplement::order(const COrdinaryOrder* order, int requestId) {
    placeOrder(order, requestId, [&] {
        logOrder("COrdinaryOrder", *order);
        const auto command = std::make_shared<COrderCommand>();
        PQError error = makeOrdinaryCommand(*order, *command);
        if (!error.isSuccess()) {
            PQ_LOG_FORMAT(Info, "createCommand ordinaryOrder error. accountID: %1%, price: %2%",
                          textOf(order->m_strAccountID), order->m_dPrice);
            return error;
        }
        PQ_LOG(Info, "[COrdinaryOrder] nRequestId: %d", requestId);
        const COrderCommandPtr repayment = order->m_eOperationType == OPERATION_REPAY_DIRECTLY ? command : nullptr;
        createCommand(
            command,
            [this, requestId, repayment](const PQError& refusal, int commandId, const bson::BSONObj& errorInfo) {
                onCreateCommand(requestId, refusal, commandId, errorInfo, repayment);
            },
            kCompressed);
        return error;
    });
}

void KvTraderApiImplement::order(CAlgorithmOrder* order, int requestId) {
    placeOrder(order, requestId, [&] {
        logOrder("CAlgorithmOrder", *order);
        const auto command = std::make_shared<COrderCommand>();
        PQError error = makeAlgorithmCommand(*command, *order);
        if (error.isSuccess()) {
            PQ_LOG(Info, "[CAlgorithmOrder] nRequestId: %d", requestId);
            sendAlgorithmCommand(command, requestId);
        } else {
            PQ_LOG_FORMAT(Info, "createCommand CAlgorithmOrder error. accountID: %1%, price: %2%",
                          textOf(order->m_strAccountID), order->m_dPrice);
        }
        return error;
    });
}

void KvTraderApiImplement::order(CGroupOrder* order, int requestId) {
    placeOrder(order, requestId, [&] {
        const auto command = std::make_shared<COrderCommand>();
        PQError error = makeGroupCommand(*command, *order);
        if (error.isSuccess()) {
            PQ_LOG(Info, "[CGroupOrder] nRequestId: %d", requestId);
            sendAlgorithmCommand(command, requestId);
        } else {
            const CAlgorithmOrder& settings = order->m_orderParam;
            PQ_LOG_FORMAT(Info, "createCommand  groupOrder error. price: %1%, instrument: %2%, orderType: %3%",
                          settings.m_dPrice, textOf(settings.m_strInstrument), settings.m_ePriceType);
        }
        return error;
    });
}

std::optional<OrderContext> KvTraderApiImplement::orderContext(std::string_view accountKey) const {
    const int now = currentTime();
    const std::lock_guard lock(m_mutex);
    const auto account = m_mapAccounts.find(accountKey);
    const auto workFlow = m_mapWorkFlows.find(accountKey);
    if (account == m_mapAccounts.end() || workFlow == m_mapWorkFlows.end()) {
        return std::nullopt;
    }
    return OrderContext{.account = account->second,
                        .workFlow = workFlow->second,
                        .userName = m_strUserName,
                        .sessionTag = m_strSessionTag,
                        .tradingDay = m_strTradingDay,
                        .now = now,
                        .serverNow = timeDifference(now, m_nDiffTime)};
}

PQError KvTraderApiImplement::makeOrdinaryCommand(const COrdinaryOrder& order, COrderCommand& command) const {
    const auto context = orderContext(textOf(order.m_strAccountID));
    if (!context) {
        return PQError(utils::kErrorAccountNotFound);
    }
    PQError error = checkOrdinaryOrder(order, brokerTypeOf(*context->account));
    if (error.isSuccess()) {
        buildCommand(*context, order, command);
    }
    return error;
}

PQError KvTraderApiImplement::makeAlgorithmCommand(COrderCommand& command, CAlgorithmOrder& order) const {
    const auto context = orderContext(textOf(order.m_strAccountID));
    if (!context) {
        return PQError(utils::kErrorAccountNotFound);
    }
    toUpper(textOf(order.m_strMarket)).copy(order.m_strMarket, sizeof order.m_strMarket);
    PQError error = checkAlgorithmOrder(order, brokerTypeOf(*context->account));
    if (error.isSuccess()) {
        buildCommand(*context, order, command);
    }
    return error;
}

PQError KvTraderApiImplement::makeGroupCommand(COrderCommand& command, CGroupOrder& order) const {
    const auto context = orderContext(textOf(order.m_orderParam.m_strAccountID));
    if (!context) {
        return PQError(utils::kErrorAccountNotFound);
    }
    PQError error = checkGroupOrder(order);
    if (error.isSuccess()) {
        buildCommand(*context, order, command);
    }
    return error;
}

void KvTraderApiImplement::sendAlgorithmCommand(const COrderCommandPtr& command, int requestId) {
    createCommand(
        command,
        [this, requestId](const PQError& refusal, int commandId, const bson::BSONObj& errorInfo) {
            onCreateCommand(requestId, refusal, commandId, errorInfo);
        },
        kCompressed);
}

// For algorithmic and group orders.
void KvTraderApiImplement::onCreateCommand(int requestId, const PQError& error, int commandId,
                                           const bson::BSONObj& errorInfo) {
    if (!hasCallback()) {
        return;
    }
    const KvError outcome = outcomeOf(error, errorInfo);
    if (outcome.isSuccess()) {
        PQ_LOG(Info, "[onCreateCommand] createCommand Success. nRequestID: %d, orderID: %d", requestId, commandId);
    }
    notify(&KvTraderApiCallback::onOrder, requestId, commandId, outcome);
    if (outcome.isSuccess()) {
        startReporting(commandId);
    }
}

// For ordinary orders. `repayment` is the command if it is a direct repayment, and null otherwise.
void KvTraderApiImplement::onCreateCommand(int requestId, const PQError& error, int commandId,
                                           const bson::BSONObj& errorInfo, const COrderCommandPtr& repayment) {
    if (!hasCallback()) {
        return;
    }
    if (errorInfo.isEmpty()) {
        PQ_LOG(Info, "[KvTraderApiImplement::onCreateCommand] nRequestID:%d, cmdID: %d", requestId, commandId);
    }
    KvError outcome = outcomeOf(error, errorInfo);
    if (outcome.isSuccess() && !repayment) {
        PQ_LOG(Info, "[%s] createCommand Success. nRequestID: %d, cmdID: %d",
               "kvi::KvTraderApiImplement::onCreateCommand", requestId, commandId);
        notify(&KvTraderApiCallback::onOrder, requestId, commandId, outcome);
        startReporting(commandId);
        return;
    }
    if (outcome.isSuccess()) {
        sendRepayment(*repayment, commandId, requestId);
        outcome = makeKvError(error);
    }
    PQ_LOG(Info, "[onOrder] cmdid:%d, reqid:%d, errorid:%d, errorMsg:%s", commandId, requestId, outcome.errorID(),
           outcome.errorMsg());
    notify(&KvTraderApiCallback::onOrder, requestId, commandId, outcome);
}

void KvTraderApiImplement::sendRepayment(const COrderCommand& command, int commandId, int requestId) {
    const auto tag = makeRepaymentTag(command, currentUserName(), getTradingDay(), requestId);
    for (const pqservice::CCodeOrderParam& param : command.m_stockParams) {
        order(
            makeRepaymentOrder(param, tag, currentTime()),
            [this, accountID = accountKey(*param.m_account), commandId](const PQError& error, const auto& /*reply*/,
                                                                        const bson::BSONObj& errorInfo) {
                onRepayment(accountID, commandId, outcomeOf(error, errorInfo));
            },
            kCompressed);
    }
}

// `onOrder` has reported success by now, so a refusal can only follow as an order error.
void KvTraderApiImplement::onRepayment(const std::string& accountID, int commandId, const KvError& outcome) {
    if (outcome.isSuccess() || !hasCallback()) {
        return;
    }
    COrderError error;
    copyText(error.m_strAccountID, accountID);
    error.m_nErrorID = outcome.errorID();
    copyText(error.m_strErrorMsg, outcome.errorMsg());
    error.m_nCommandID = commandId;
    reportOrderError(error);
}

} // namespace kvi
