// The account queries and the price query.

#include "implement/Convert.h"
#include "implement/KvTraderApiImp.h"
#include "implement/Markets.h"
#include "implement/TextField.h"
#include "log/pqLog.h"

#include <algorithm>

namespace kvi {

using pqservice::IDataPtr;
using utils::PQError;

void KvTraderApiImplement::reqAccountDetail(const char* accountID, int requestId) {
    reqData(accountID, requestId, pqservice::CAccountDetail::kTypeId);
}

void KvTraderApiImplement::reqOrderDetail(const char* accountID, int requestId, int orderId) {
    reqData(accountID, requestId, pqservice::COrderDetail::kTypeId, orderId);
}

void KvTraderApiImplement::reqOrderDetail(const char* accountID, int requestId) {
    reqData(accountID, requestId, pqservice::COrderDetail::kTypeId);
}

void KvTraderApiImplement::reqDealDetail(const char* accountID, int requestId) {
    reqData(accountID, requestId, pqservice::CDealDetail::kTypeId);
}

void KvTraderApiImplement::reqPositionDetail(const char* accountID, int requestId) {
    reqData(accountID, requestId, pqservice::CPositionDetail::kTypeId);
}

void KvTraderApiImplement::reqPositionStatics(const char* accountID, int requestId) {
    reqData(accountID, requestId, pqservice::CPositionStatics::kTypeId);
}

void KvTraderApiImplement::reqStkcompacts(const char* accountID, int requestId) {
    reqData(accountID, requestId, pqservice::CStkCompacts::kTypeId);
}

void KvTraderApiImplement::reqStksubjects(const char* accountID, int requestId) {
    reqData(accountID, requestId, pqservice::CStkSubjects::kTypeId);
}

void KvTraderApiImplement::reqCoveredStockPosition(const char* accountID, int requestId) {
    reqData(accountID, requestId, pqservice::CCoveredStockPosition::kTypeId);
}

void KvTraderApiImplement::reqData(const char* accountID, int requestId, int typeId, std::optional<int> orderId) {
    const auto query = [&] { return Query{orEmpty(accountID), requestId, typeId, orderId}; };
    submit([&] { return anyNull(accountID) ? PQError(utils::kErrorInvalidParameter) : sendQuery(query()); },
           [&](const PQError& why) { onReqData(query(), why, {}, {}); });
}

PQError KvTraderApiImplement::sendQuery(const Query& query) {
    const auto orderText = [&] { return query.orderId ? ", nOrderID: " + std::to_string(*query.orderId) : ""; };
    const auto request = std::make_shared<pqservice::CQueryDataReq>();
    request->metaType = query.typeId;
    request->account = findAccount(query.accountID);
    if (!request->account) {
        PQError error(utils::kErrorAccountNotFound);
        PQ_LOG(Info, "reqData failure. accountID: %s, typeId: %d%s, %s", query.accountID.c_str(), query.typeId,
               orderText().c_str(), error.getErrorMsg().c_str());
        return error;
    }
    PQ_LOG(Info, "reqData. accountID: %s, typeId: %d%s", query.accountID.c_str(), query.typeId, orderText().c_str());
    queryData(request, std::bind_front(&KvTraderApiImplement::onReqData, this, query), kCompressed);
    return {};
}

template <class Record, class Struct>
void KvTraderApiImplement::reportItems(QueryCallback<Struct> report, const Query& query,
                                       std::span<const IDataPtr> items, const KvError& outcome) {
    if (items.empty()) {
        notify(report, query.accountID.c_str(), query.requestId, nullptr, true, outcome);
    }
    for (const IDataPtr& item : items) {
        const auto data = converted<Struct, Record>(item);
        notify(report, query.accountID.c_str(), query.requestId, &data, &item == &items.back(), outcome);
    }
}

void KvTraderApiImplement::onReqData(const Query& query, const PQError& error, const Records& received,
                                     const bson::BSONObj& errorInfo) {
    if (!hasCallback()) {
        return;
    }
    using Callback = KvTraderApiCallback;
    const KvError outcome = outcomeOf(error, errorInfo);
    const auto items = outcome.isSuccess() ? std::span(received) : std::span<const IDataPtr>();
    switch (query.typeId) {
    case pqservice::CAccountDetail::kTypeId:
        return onReqAccountDetail(query, items, outcome);
    case pqservice::COrderDetail::kTypeId:
        if (query.orderId) {
            return onReqOrderDetailById(query, *query.orderId, items, outcome);
        }
        return reportItems<pqservice::COrderDetail>(&Callback::onReqOrderDetail, query, items, outcome);
    case pqservice::CDealDetail::kTypeId:
        return reportItems<pqservice::CDealDetail>(&Callback::onReqDealDetail, query, items, outcome);
    case pqservice::CPositionDetail::kTypeId:
        return reportItems<pqservice::CPositionDetail>(&Callback::onReqPositionDetail, query, items, outcome);
    case pqservice::CPositionStatics::kTypeId:
        return reportItems<pqservice::CPositionStatics>(&Callback::onReqPositionStatics, query, items, outcome);
    case pqservice::CStkCompacts::kTypeId:
        return reportItems<pqservice::CStkCompacts>(&Callback::onReqStkcompacts, query, items, outcome);
    case pqservice::CStkSubjects::kTypeId:
        return reportItems<pqservice::CStkSubjects>(&Callback::onReqStksubjects, query, items, outcome);
    case pqservice::CCoveredStockPosition::kTypeId:
        return reportItems<pqservice::CCoveredStockPosition>(&Callback::onReqCoveredStockPosition, query, items,
                                                             outcome);
    default:
        return;
    }
}

void KvTraderApiImplement::onReqAccountDetail(const Query& query, std::span<const IDataPtr> items,
                                              const KvError& outcome) {
    // Another user may have logged in since the request went out.
    const pqservice::CAccountInfoPtr account = findAccount(query.accountID);
    if (!account) {
        items = {};
    }
    reportItems<pqservice::CAccountDetail>(&KvTraderApiCallback::onReqAccountDetail, query, items, outcome);
    if (!items.empty() && brokerTypeOf(*account) == pqservice::EKVBrokerType::Credit) {
        reportItems<pqservice::CCreditAccountDetail>(&KvTraderApiCallback::onReqCreditAccountDetail, query, items,
                                                     outcome);
    }
}

// The server cannot select by command, so it sends all the account's orders.
void KvTraderApiImplement::onReqOrderDetailById(const Query& query, int orderId, std::span<const IDataPtr> items,
                                                const KvError& outcome) {
    Records matches;
    std::ranges::copy_if(items, std::back_inserter(matches), [&](const IDataPtr& item) {
        return converted<COrderDetail, pqservice::COrderDetail>(item).m_nCommandID == orderId;
    });
    reportItems<pqservice::COrderDetail>(&KvTraderApiCallback::onReqOrderDetail, query, matches, outcome);
}

int KvTraderApiImplement::getPlatformId(std::string_view exchangeId) const {
    return isStockMarket(exchangeId) ? m_nStockPlatformId : m_nFuturePlatformId;
}

void KvTraderApiImplement::reqPriceData(const char* exchangeId, const char* instrumentId, int requestId) {
    const auto send = [&] {
        if (anyNull(exchangeId, instrumentId)) {
            return PQError(utils::kErrorInvalidParameter);
        }
        const auto request = std::make_shared<pqservice::QueryPriceReq>();
        request->account = std::make_shared<pqservice::CAccountInfo>();
        request->platformId = getPlatformId(exchangeId);
        request->exchangeId = exchangeId;
        request->instrumentId = instrumentId;
        PQ_LOG(Debug, "reqData. exchangeId: %s, instrumentId: %s", exchangeId, instrumentId);
        queryPrice(request, std::bind_front(&KvTraderApiImplement::onReqPriceData, this, requestId), kCompressed);
        return PQError();
    };
    submit(send, [&](const PQError& why) { onReqPriceData(requestId, why, nullptr, {}); });
}

void KvTraderApiImplement::onReqPriceData(int requestId, const PQError& error, const IDataPtr& data,
                                          const bson::BSONObj& errorInfo) {
    if (hasCallback()) {
        const KvError outcome = outcomeOf(error, errorInfo);
        const auto prices = converted<CPriceData, pqservice::CPriceData>(data);
        notify(&KvTraderApiCallback::onReqPriceData, requestId, outcome.isSuccess() ? &prices : nullptr, outcome);
    }
}

} // namespace kvi
