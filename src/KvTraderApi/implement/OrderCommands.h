#pragma once

// The records that carry an order or a cancel to the server. The orders have passed their checks.

#include "KvTraderOrders.h"
#include "records/Records.h"

#include <string>
#include <string_view>

namespace kvi {

/// Who places an order, on which account, and when. The records are shared with the account tables and never changed.
struct OrderContext {
    pqservice::CAccountInfoPtr account;
    pqservice::CProductWorkFlowPtr workFlow;
    std::string userName;
    std::string sessionTag;
    std::string tradingDay;
    int now = 0;       ///< seconds since 1970
    int serverNow = 0; ///< the same by the server's clock
};

void buildCommand(const OrderContext& context, const COrdinaryOrder& order, pqservice::COrderCommand& command);
void buildCommand(const OrderContext& context, const CAlgorithmOrder& order, pqservice::COrderCommand& command);
void buildCommand(const OrderContext& context, const CGroupOrder& order, pqservice::COrderCommand& command);

/// The server does not carry out a direct repayment's command by itself: the client follows it up with an order for
/// each of its parameters, all under one tag.
/// @{
pqservice::CKvOrderTagPtr makeRepaymentTag(const pqservice::COrderCommand& command, const std::string& userName,
                                           const std::string& tradingDay, int requestId);
pqservice::COrderInfoPtr makeRepaymentOrder(const pqservice::CCodeOrderParam& param,
                                            const pqservice::CKvOrderTagPtr& tag, int now);
/// @}

/// Names the exchange order that a "cancel" request is to withdraw.
pqservice::COrderInfoPtr makeCancelRequest(const pqservice::CAccountInfoPtr& account, std::string_view orderSysId,
                                           std::string_view exchangeId, std::string_view instrumentId);

} // namespace kvi
