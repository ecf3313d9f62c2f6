#include "implement/Messages.h"

#include "bson/BSONObjBuilder.h"
#include "implement/Errors.h"
#include "utils/Encoding.h"
#include "utils/Gbk.h"
#include "utils/MachineInfo.h"

namespace kvi {
namespace {

using bson::BSONObjBuilder;
using utils::gbk;

/// The kind of client that this library is to the server.
constexpr int kClientId = 6;
constexpr std::string_view kClientVersion = "1.0.0.096";

/// Login and logout are one remote function with a "cmd".
enum class LoginCommand { Login = 0, Logout = 1 };

enum class LoginResult {
    Accepted = 0,
    WrongPassword = 8,
    NoSuchUser = 9,
    MacNotAllowed = 10,
    DatabaseFailure = 12,
    IpNotAllowed = 16,
    InvalidParameter = 200006,
};

void appendHead(BSONObjBuilder& request, std::string_view userName) {
    request.append("function", "login")
        .append("client_id", kClientId)
        .append("process_id", utils::getProcessId())
        .append("user", userName);
}

void appendCredentials(BSONObjBuilder& param, std::string_view userName, std::string_view password,
                       LoginCommand command) {
    param.append("user", userName)
        .append("pass", hashPassword(password))
        .append("cmd", static_cast<int>(command))
        .append("client_id", kClientId);
}

const std::string& unknownErrorText() {
    return gbk<"未知错误">();
}

const std::string& wrongCredentialsText() {
    return gbk<"您输入的用户名或密码有误">();
}

} // namespace

bson::BSONObj makeEnvelope(std::string_view method, const bson::BSONObj& params, std::string_view userName,
                           std::string_view mac) {
    return BSONObjBuilder()
        .append("function", method)
        .append("param", params)
        .append("user", userName)
        .append("client_id", kClientId)
        .append("mac", mac)
        .obj();
}

std::string hashPassword(std::string_view password) {
    return utils::toHexLower(utils::sha1Digest(password));
}

bson::BSONObj makeLoginRequest(std::string_view userName, std::string_view password, std::string_view mac) {
    BSONObjBuilder request;
    appendHead(request, userName);
    request.append("version", kClientVersion).append("mac", mac);
    request.appendObject("param", [&](BSONObjBuilder& param) {
        appendCredentials(param, userName, password, LoginCommand::Login);
        param.append("mac", mac)
            .append("cpuid", utils::getCpuId())
            .append("diskid", utils::getDiskId())
            .append("guid", utils::getGuid())
            .append("cpuidex", utils::getCpuIdEx())
            .append("biosid", utils::getBiosId())
            .append("diskname", utils::getDiskName())
            .append("hostname", utils::getHostName())
            .append("diskinfo", utils::getDiskInfo())
            .append("localip", utils::getLocalIp());
    });
    return request.obj();
}

bson::BSONObj makeLogoutRequest(std::string_view userName, std::string_view password) {
    BSONObjBuilder request;
    appendHead(request, userName);
    request.appendObject(
        "param", [&](BSONObjBuilder& param) { appendCredentials(param, userName, password, LoginCommand::Logout); });
    return request.obj();
}

KvError loginFailure(const bson::BSONObj& errorInfo) {
    int id = utils::kErrorNone;
    std::string message;
    if (const bson::BSONElement error = errorInfo["error"]; error.type() == bson::BSONType::Object) {
        getErrorId(error.embeddedObject(), id);
        getStringField(message, error.embeddedObject(), "ErrorMsg");
    }
    if (id != utils::kErrorNone) {
        return makeKvError(id, message);
    }
    return message.empty() ? failedCall(errorInfo) : makeKvError(utils::kErrorFreeText, message);
}

KvError loginVerdict(const bson::BSONObj& reply) {
    const int result = reply["result"].numberInt();
    if (LoginResult{result} == LoginResult::Accepted) {
        return {};
    }
    if (!reply.hasField("reason")) {
        return makeKvError(utils::kErrorUnknown, unknownErrorText());
    }
    switch (LoginResult{result}) {
    case LoginResult::WrongPassword:
        return makeKvError(result, gbk<"密码输入错误">());
    case LoginResult::NoSuchUser:
        return makeKvError(result, gbk<"用户不存在">());
    case LoginResult::MacNotAllowed:
        return makeKvError(result, gbk<"非法mac地址登录">());
    case LoginResult::DatabaseFailure:
        return makeKvError(result, gbk<"查询数据库失败">());
    case LoginResult::IpNotAllowed:
        return makeKvError(result, gbk<"非法ip登录">());
    case LoginResult::InvalidParameter:
        return makeKvError(result, gbk<"您输入的参数有误">());
    default:
        return makeKvError(utils::kErrorFreeText, wrongCredentialsText());
    }
}

KvError logoutVerdict(const bson::BSONObj& reply) {
    const int result = reply["result"].numberInt();
    if (LoginResult{result} == LoginResult::Accepted) {
        return {};
    }
    return makeKvError(result, reply.hasField("reason") ? wrongCredentialsText() : unknownErrorText());
}

std::string getSessionTag(const bson::BSONObj& reply) {
    std::string tag;
    getStringField(tag, reply, "sessionTag");
    return tag;
}

bool getErrorId(const bson::BSONObj& error, int& id) {
    const bson::BSONElement field = error["ErrorID"];
    if (field.isNumber()) {
        id = field.numberInt();
    }
    return field.isNumber();
}

bool getStringField(std::string& text, const bson::BSONObj& object, std::string_view name) {
    const bson::BSONElement field = object[name];
    const bool isString = field.type() == bson::BSONType::String;
    if (isString) {
        text = field.string();
    }
    return isString;
}

} // namespace kvi
