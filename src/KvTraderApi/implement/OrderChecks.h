#pragma once

// What the library asks of an order before it sends it.

#include "KvTraderOrders.h"
#include "records/Records.h"
#include "utils/PQError.h"

namespace kvi {

/// True for a price too small to be one.
bool isZero(double value);

utils::PQError checkOrdinaryOrder(const COrdinaryOrder& order, pqservice::EKVBrokerType brokerType);

/// These two also bring the price range and the price offset within their bounds.
/// @{
utils::PQError checkAlgorithmOrder(CAlgorithmOrder& order, pqservice::EKVBrokerType brokerType);
utils::PQError checkGroupOrder(CGroupOrder& order);
/// @}

} // namespace kvi
