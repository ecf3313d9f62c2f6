/*
 * Turns a reply into the success flag that a completion takes, and builds the error for unreadable
 * replies.
 */
#include "net/Stub.h"

#include "records/GetField.h"
#include "utils/Gbk.h"

namespace net {

void completeWithSuccess(const bson::BSONObj& result, const bson::BSONObj& error, const SuccessCompletion& completion) {
    // Stays false on an error, whose result is not read.
    bool success = false;
    if (error.isEmpty()) {
        pqservice::getField("success", success, result);
    }
    if (completion) {
        completion(success, error);
    }
}

bson::BSONObj makeParseErrorBson() {
    return bson::BSONObjBuilder().append("error", utils::gbk<"字段解析错误">()).obj();
}

} // namespace net
