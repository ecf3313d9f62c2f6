#pragma once

// The parameters of the trading service's requests that have a writer of their own. A record under any other name is
// written with `appendRecordCompact`.

#include "records/IData.h"
#include "records/TradeConfig.h"

#include <vector>

namespace pqservice {

/// Records in the compact form, as "req", "op" and "reqs". A null pointer gives an empty object.
/// @{
void appendRequestReq(bson::BSONObjBuilder& builder, const IDataPtr& record);
void appendRequestOp(bson::BSONObjBuilder& builder, const IDataPtr& record);
void appendRequestReqs(const std::vector<IDataPtr>& records, bson::BSONObjBuilder& builder);
/// @}

/// A plain struct by member name, as "req".
/// @{
void appendCommissionRequest(bson::BSONObjBuilder& builder, const CAccountCommissionPtr& commission);
void appendTradeConfigRequest(bson::BSONObjBuilder& builder, const CTradeConfig& config);
/// @}

} // namespace pqservice
