#include "utils/PQError.h"

#include "bson/BSONObjBuilder.h"
#include "utils/Gbk.h"

namespace utils {
namespace {

constexpr const char* kIdField = "ErrorID";
constexpr const char* kMessageField = "ErrorMsg";

} // namespace

PQError::PQError(int errorId) : PQError(errorId, utils::getErrorMsg(errorId)) {}

bson::BSONObj PQError::toBSON() const {
    return makeErrorObj(m_errorId, m_message);
}

void PQError::fromBson(const bson::BSONObj& object) {
    if (object.isEmpty()) {
        return;
    }
    const bson::BSONElement id = object.getField(kIdField);
    if (id.eoo()) {
        *this = PQError(kErrorFreeText, object.toString());
        return;
    }
    m_errorId = id.numberInt();
    m_message = object.getField(kMessageField).string();
}

bson::BSONObj makeErrorObj(int errorId, std::string_view message) {
    bson::BSONObjBuilder builder;
    builder.append(kIdField, errorId);
    builder.append(kMessageField, message);
    return builder.obj();
}

bson::BSONObj makeErrorObj(int errorId) {
    return makeErrorObj(errorId, getErrorMsg(errorId));
}

bson::BSONObj makeErrorObj(std::string_view message) {
    return makeErrorObj(kErrorFreeText, message);
}

std::string getErrorMsg(int errorId) {
    const auto& table = errorMsgTable();
    const auto entry = table.find(errorId);
    return entry != table.end() ? entry->second : std::string();
}

const std::map<int, std::string>& errorMsgTable() {
    static const auto* const table = new std::map<int, std::string>{
        {kErrorNone, gbk<"成功">()},
        {kErrorNotConnected, gbk<"未建立连接">()},
        {kErrorNotLoggedIn, gbk<"未登录">()},
        {kErrorNotInitialised, gbk<"初始化未完成">()},
        {kErrorTimeout, gbk<"超时">()},
        {kErrorAccountNotFound, gbk<"未找到账号">()},
        {kErrorHandlerNotFound, gbk<"未找到处理函数">()},
        {kErrorInvalidParameter, gbk<"无效的请求参数">()},
    };
    return *table;
}

namespace {
// Made while the library loads, as the first refused request must not be the one to make it: a fork that caught a
// thread halfway through would leave the child waiting for it forever.
[[maybe_unused]] const auto& tableMadeAtLoad = errorMsgTable();
} // namespace

} // namespace utils
