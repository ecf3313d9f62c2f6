// What follows a login that the server has accepted, before the application hears of it:
//
//   getMarketAndTradeDay                (nothing waits for it)
//   queryCommands -> getUserInfo -> login of each broker account (nothing waits for these) -> onUserLogin

#include "implement/Convert.h"
#include "implement/KvTraderApiImp.h"
#include "log/pqLog.h"
#include "utils/Gbk.h"

#include <algorithm>

namespace kvi {
namespace {

using pqservice::CProductWorkFlow;

/// The parent of a work flow that is nobody's stop-loss flow.
constexpr int kNoParentFlow = -1;

/// How many steps of the work flow the user may take; none if it is not one to place orders with.
std::ptrdiff_t countStepsOf(const std::string& userName, const CProductWorkFlow& flow) {
    if (flow.m_nParentFlowId != kNoParentFlow || flow.m_eWorkFlowType != pqservice::EWorkFlowType::Trading) {
        return 0;
    }
    return std::ranges::count_if(flow.m_nodes, [&](const auto& node) {
        return node && std::ranges::find(node->m_users, userName) != node->m_users.end();
    });
}

template <class Record>
void forEachPresent(const std::vector<std::shared_ptr<Record>>& records, auto visit) {
    for (const auto& record : records) {
        if (record) {
            visit(record);
        }
    }
}

} // namespace

void KvTraderApiImplement::startSetUp(const Credentials& login) {
    requestMarketAndTradeDay();
    queryCommands(std::bind_front(&KvTraderApiImplement::onQueryCommands, this, login), kPlain);
}

void KvTraderApiImplement::requestMarketAndTradeDay() {
    {
        const std::lock_guard lock(m_mutex);
        m_mapMarketTradeDays.clear();
    }
    getMarketAndTradeDay(std::bind_front(&KvTraderApiImplement::onGetMarketAndTradeDay, this), kPlain);
}

void KvTraderApiImplement::onGetMarketAndTradeDay(const std::vector<std::string>& markets,
                                                  const std::vector<std::string>& tradeDays,
                                                  const bson::BSONObj& errorInfo) {
    if (!errorInfo.isEmpty() || markets.size() != tradeDays.size()) {
        PQ_LOG(Error, "getMarketAndTradeDay, error.");
        return;
    }
    const std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < markets.size(); ++i) {
        m_mapMarketTradeDays.try_emplace(markets[i], tradeDays[i]);
        m_strTradingDay = std::max(m_strTradingDay, tradeDays[i]);
    }
}

void KvTraderApiImplement::onQueryCommands(const Credentials& login, const Records& commands,
                                           const bson::BSONObj& errorInfo) {
    if (errorInfo.isEmpty()) {
        for (const pqservice::IDataPtr& record : commands) {
            if (const auto* command = dynamic_cast<const pqservice::COrderCommand*>(record.get())) {
                onListedAtLogin(*command);
            }
        }
    } else {
        PQ_LOG(Error, "[KvTraderApiImp::onQueryCommands] Network errror: %s", errorInfo.toString().c_str());
    }
    getUserInfo(std::bind_front(&KvTraderApiImplement::onGetUserInfo, this, login), kPlain);
}

void KvTraderApiImplement::onGetUserInfo(const Credentials& login, const PQError& error,
                                         const pqservice::IDataPtr& response, const bson::BSONObj& errorInfo) {
    if (!hasCallback()) {
        return;
    }
    KvError outcome = errorInfo.isEmpty() ? makeKvError(error) : failedCall(errorInfo);
    if (outcome.isSuccess()) {
        if (const auto* info = dynamic_cast<const pqservice::CGetUserInfoResp*>(response.get())) {
            loginAccounts(*info);
            initAccounts(*info);
            initWorkFlows(*info);
        } else {
            outcome = makeKvError(utils::kErrorFreeText, utils::gbk<"登录失败，未收到用户信息">());
        }
    }
    answer(&KvTraderApiCallback::onUserLogin, login, outcome);
}

void KvTraderApiImplement::loginAccounts(const pqservice::CGetUserInfoResp& info) {
    // How each of them fares comes back as a push.
    forEachPresent(info.m_accounts, [this](const auto& account) { login(account, nullptr, kCompressed); });
}

// Each table is built aside and swapped in, so that a request on another thread never finds it half filled.
void KvTraderApiImplement::initAccounts(const pqservice::CGetUserInfoResp& info) {
    decltype(m_mapAccounts) accounts;
    forEachPresent(info.m_accounts, [&](const auto& account) { accounts.try_emplace(accountKey(*account), account); });
    const std::lock_guard lock(m_mutex);
    m_mapAccounts.swap(accounts);
}

void KvTraderApiImplement::initWorkFlows(const pqservice::CGetUserInfoResp& info) {
    const std::string userName = currentUserName();
    decltype(m_mapWorkFlows) workFlows;
    const auto offer = [&](const pqservice::CProductWorkFlowPtr& flow) {
        const std::ptrdiff_t steps = countStepsOf(userName, *flow);
        forEachPresent(flow->m_accounts, [&](const auto& account) {
            for (std::ptrdiff_t step = 0; step < steps; ++step) {
                workFlows.try_emplace(accountKey(*account), flow);
                PQ_LOG(Info, "[init] m_nProductID: %d, m_nWorkFlowID: %d,accountID: %s userName %s", flow->m_nProductId,
                       flow->m_nId, accountKey(*account).c_str(), userName.c_str());
            }
        });
    };
    forEachPresent(info.m_products, [&](const auto& product) { forEachPresent(product->m_workFlows, offer); });
    const std::lock_guard lock(m_mutex);
    m_mapWorkFlows.swap(workFlows);
}

std::string KvTraderApiImplement::getTradingDay() const {
    const std::lock_guard lock(m_mutex);
    std::string latest;
    for (const auto& [market, day] : m_mapMarketTradeDays) {
        latest = std::max(latest, day);
    }
    return latest;
}

std::string KvTraderApiImplement::currentUserName() const {
    const std::lock_guard lock(m_mutex);
    return m_strUserName;
}

pqservice::CAccountInfoPtr KvTraderApiImplement::findAccount(std::string_view key) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_mapAccounts.find(key);
    return found != m_mapAccounts.end() ? found->second : nullptr;
}

} // namespace kvi
