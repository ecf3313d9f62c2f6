/*
 * Builds the BSON documents around records: each function fills its own builder, leaves the form
 * of a record to the record library and returns the finished document.
 */
#include "standin/Documents.h"

#include "records/NestedRecords.h"
#include "utils/PQError.h"

namespace standin {

bson::BSONObj withRecord(std::string_view name, const pqservice::IDataPtr& record) {
    bson::BSONObjBuilder document;
    pqservice::appendRecordCompact(document, name, record);
    return document.obj();
}

bson::BSONObj withRecords(std::string_view name, const std::vector<pqservice::IDataPtr>& records) {
    bson::BSONObjBuilder document;
    pqservice::appendRecordArrayCompact(records, document, name);
    return document.obj();
}

// The message is passed on as it stands; nothing here converts it to GBK, so the caller must.
bson::BSONObj refusal(int errorId, std::string_view message) {
    return bson::BSONObjBuilder().append("error", utils::makeErrorObj(errorId, message)).obj();
}

bson::BSONObj dataPush(const pqservice::CAccountInfoPtr& account, const pqservice::IDataPtr& record,
                       pqservice::Form form) {
    // Both records are written in the same form.
    bson::BSONObjBuilder params;
    pqservice::appendRecords(form, "accountInfo", params, account);
    pqservice::appendRecords(form, "resp", params, record);
    return params.obj();
}

} // namespace standin
