// Login and logout. They go straight to the client, without the stub and its envelope.

#include "implement/KvTraderApiImp.h"
#include "implement/Messages.h"
#include "implement/TextField.h"
#include "log/pqLog.h"
#include "net/RPCClient.h"
#include "utils/Constants.h"
#include "utils/Gbk.h"
#include "utils/MachineInfo.h"
#include "utils/Strings.h"

namespace kvi {

using utils::gbk;
using utils::PQError;

void KvTraderApiImplement::userLogin(const char* userName, const char* password, int requestId) {
    submit(
        [&] {
            return anyNull(userName, password) ? PQError(utils::kErrorInvalidParameter)
                                               : sendLogin({userName, password, requestId});
        },
        [&](const PQError& why) {
            notify(&KvTraderApiCallback::onUserLogin, orEmpty(userName), orEmpty(password), requestId,
                   makeKvError(why));
        });
}

void KvTraderApiImplement::userLogout(const char* userName, const char* password, int requestId) {
    submit(
        [&] {
            return anyNull(userName, password) ? PQError(utils::kErrorInvalidParameter)
                                               : sendLogout({userName, password, requestId});
        },
        [&](const PQError& why) {
            notify(&KvTraderApiCallback::onUserLogout, orEmpty(userName), orEmpty(password), requestId,
                   makeKvError(why));
        });
}

PQError KvTraderApiImplement::sendLogin(const Credentials& login) {
    const char* const user = login.userName.c_str();
    if (!m_client) {
        PQ_LOG(Info, "login fail. userName: %s, %s", user, gbk<"未找到账号">().c_str());
        return PQError(utils::kErrorAccountNotFound);
    }
    if (!m_client->isConnected()) {
        PQ_LOG(Info, "login fail. userName: %s, %s", user, gbk<"未建立连接, 请检查网络">().c_str());
        answerLater(&KvTraderApiCallback::onUserLogin, login, makeKvError(PQError(utils::kErrorNotConnected)));
        return {};
    }
    PQ_LOG(Info, "userLogin. userName: %s, machine: %s", user, machineSummary(utils::getLocalIp()).c_str());
    m_client->asyncCall(
        utils::kProxyMethod, makeLoginRequest(login.userName, login.password, m_strMac),
        [this, login](const auto& reply, const auto& errorInfo, bool) { onUserlogin(login, reply, errorInfo); },
        kCompressed);
    return {};
}

PQError KvTraderApiImplement::sendLogout(const Credentials& logout) {
    if (!m_client) {
        return PQError(utils::kErrorAccountNotFound);
    }
    if (!m_client->isConnected()) {
        // The session went with the connection. Asking the client to disconnect as well could only hit a connection
        // that has come up in the meantime, and would close it without a word to the application.
        answerLater(&KvTraderApiCallback::onUserLogout, logout, {});
        return {};
    }
    m_client->asyncCall(
        utils::kProxyMethod, makeLogoutRequest(logout.userName, logout.password),
        [this, logout](const auto& reply, const auto& errorInfo, bool) { onUserLogout(logout, reply, errorInfo); },
        kCompressed);
    return {};
}

void KvTraderApiImplement::onUserlogin(const Credentials& login, const bson::BSONObj& reply,
                                       const bson::BSONObj& errorInfo) {
    if (!hasCallback()) {
        return;
    }
    if (!errorInfo.isEmpty()) {
        PQ_LOG(Error, "[%s] error: %s", "kvi::KvTraderApiImplement::onUserlogin", errorInfo.toString().c_str());
        answer(&KvTraderApiCallback::onUserLogin, login, loginFailure(errorInfo));
        return;
    }

    const int diffTime = timeDifference(currentTime(), reply["currenttime"].numberInt());
    const KvError verdict = loginVerdict(reply);
    PQ_LOG(Info, "m_nDiffTime: %d", diffTime);
    {
        const std::lock_guard lock(m_mutex);
        m_nDiffTime = diffTime;
        if (verdict.isSuccess()) {
            m_strUserName = login.userName;
            m_strSessionTag = getSessionTag(reply);
        }
    }
    if (verdict.isSuccess()) {
        startSetUp(login);
    } else {
        answer(&KvTraderApiCallback::onUserLogin, login, verdict);
    }
}

void KvTraderApiImplement::onUserLogout(const Credentials& logout, const bson::BSONObj& reply,
                                        const bson::BSONObj& errorInfo) {
    if (hasCallback()) {
        answer(&KvTraderApiCallback::onUserLogout, logout,
               errorInfo.isEmpty() ? logoutVerdict(reply) : failedCall(errorInfo));
    }
}

void KvTraderApiImplement::answer(LoginCallback report, const Credentials& request, const KvError& error) {
    notify(report, request.userName.c_str(), request.password.c_str(), request.requestId, error);
}

// An application that tries again from its callback would otherwise recurse for as long as the line is down. Once
// the engine has stopped there is no later, and the answer comes at once.
void KvTraderApiImplement::answerLater(LoginCallback report, const Credentials& request, const KvError& error) {
    m_client->getStrand()->answer([this, report, request, error] { answer(report, request, error); });
}

std::string KvTraderApiImplement::machineSummary(const std::string& localIp) const {
    return utils::join({localIp, m_strMac, utils::getGuid(), utils::getCpuIdEx(), utils::getBiosId(),
                        utils::getFirstDiskSerial(), utils::getDiskName(), utils::getCpuId(), utils::getHostName(),
                        utils::getDiskInfo()},
                       "|");
}

} // namespace kvi
