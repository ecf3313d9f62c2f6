/*
 * Each function fixes the key of one request parameter and leaves the form to the writer it calls:
 * compact for records, by member name for the plain structs.
 */
#include "records/RequestParameters.h"

#include "records/NestedRecords.h"

namespace pqservice {

void appendRequestReq(bson::BSONObjBuilder& builder, const IDataPtr& record) {
    appendRecordCompact(builder, "req", record);
}

void appendRequestOp(bson::BSONObjBuilder& builder, const IDataPtr& record) {
    appendRecordCompact(builder, "op", record);
}

void appendRequestReqs(const std::vector<IDataPtr>& records, bson::BSONObjBuilder& builder) {
    appendRecordArrayCompact(records, builder, "reqs");
}

void appendCommissionRequest(bson::BSONObjBuilder& builder, const CAccountCommissionPtr& commission) {
    // The overload for the shared pointer takes this call, and it handles null.
    appendValue("req", builder, commission);
}

void appendTradeConfigRequest(bson::BSONObjBuilder& builder, const CTradeConfig& config) {
    appendValue("req", builder, config);
}

} // namespace pqservice
