#pragma once

#include "KvTraderApi.h"
#include "implement/Errors.h"
#include "implement/OrderCommands.h"
#include "implement/rpc_KvTraderApi.h"
#include "net/EventLoop.h"
#include "net/Exceptions.h"
#include "net/PackageHeader.h"
#include "utils/Configuration.h"
#include "utils/ForkSafeMutex.h"

#include <atomic>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

namespace kvi {

/// The API object. Its operations are spread over one source file for each concern, named below.
///
/// Requests run on the application's threads; every `on...` member runs on the client's strand, so replies and pushes
/// never overlap each other. The locks therefore only guard the tables against the application's threads, and none is
/// held while the application is called: its own locks cannot deadlock with ours. The tables for the strand only have
/// no lock at all, and debug builds check where they are used. Once the engine has stopped, the `on...` members run on
/// whichever thread completes a call, kept apart by the strand's callback lock. A request that is refused at once is
/// answered on the caller's thread, and that path touches none of them.
///
/// `release` closes the client, which waits for a callback that is running, unless `release` is itself called on a
/// network thread; from then on the strand calls nothing into the object. A refusal on another application thread is
/// none of the strand's, which is why the application keeps its callback object until `join` and its own requests
/// have returned.
class KvTraderApiImplement final : public KvTraderApi, public pqservice::rpc_ClientTrader_client {
public:
    explicit KvTraderApiImplement(const char* address);
    ~KvTraderApiImplement() override;

    // KvTraderApiImp.cpp
    void setCallback(KvTraderApiCallback* callback) override;
    bool init() override;
    void release() override;
    void join() override;

    /// The half of `init` that needs no engine: takes the client into use and has it connect.
    void attach(std::shared_ptr<net::RPCClient> client);

    /// In a forked child, where this object is a copy of the parent's: leaves the parent's client, and whatever the
    /// parent's threads may have been changing without a lock, behind for good, and answers from then on as an object
    /// with no connection would, on the child's settling thread, through a client on `stoppedLoop`. It never starts
    /// again. On the child's only thread, before anything else runs there.
    void becomeCopyInChild(const std::shared_ptr<net::EventLoop>& stoppedLoop);

    // Login.cpp
    void userLogin(const char* userName, const char* password, int requestId) override;
    void userLogout(const char* userName, const char* password, int requestId) override;

    // Queries.cpp
    void reqAccountDetail(const char* accountID, int requestId) override;
    void reqOrderDetail(const char* accountID, int requestId, int orderId) override;
    void reqOrderDetail(const char* accountID, int requestId) override;
    void reqDealDetail(const char* accountID, int requestId) override;
    void reqPositionDetail(const char* accountID, int requestId) override;
    void reqPositionStatics(const char* accountID, int requestId) override;
    void reqStkcompacts(const char* accountID, int requestId) override;
    void reqStksubjects(const char* accountID, int requestId) override;
    void reqCoveredStockPosition(const char* accountID, int requestId) override;
    void reqPriceData(const char* exchangeId, const char* instrumentId, int requestId) override;

    /// The platform that a price request names: one for the two stock markets, one for all others.
    /// @{
    virtual void setFuturePlatformId(int platformId) { m_nFuturePlatformId = platformId; }
    virtual void setStockPlatformId(int platformId) { m_nStockPlatformId = platformId; }
    int getPlatformId(std::string_view exchangeId) const;
    /// @}

    // Orders.cpp
    void order(CAlgorithmOrder* order, int requestId) override;
    void order(CGroupOrder* order, int requestId) override;
    void order(const COrdinaryOrder* order, int requestId) override;
    using rpc_ClientTrader_client::order;

    // Cancels.cpp
    void cancel(int orderId, int requestId) override;
    void cancelOrder(const char* accountID, const char* orderSysID, const char* exchangeID, const char* instrumentID,
                     int requestId) override;
    using rpc_ClientTrader_client::cancel;

    // Transport.cpp: every request of the stub goes out inside an envelope.
    bson::BSONObj call(std::string_view method, const bson::BSONObj& params, int compression) override;
    void asyncCall(std::string_view method, const bson::BSONObj& params, net::RPCCallback completion,
                   int compression) override;
    bson::BSONObj callPersistent(std::string_view method, const bson::BSONObj& params, net::RPCCallback completion,
                                 std::int64_t& requestId) override;
    std::int64_t asyncCallPersistent(std::string_view method, const bson::BSONObj& params,
                                     net::RPCCallback completion) override;

private:
    using PQError = utils::PQError;
    using Records = std::vector<pqservice::IDataPtr>;

    /// The arguments of a login or logout, which its callback hands back.
    struct Credentials {
        std::string userName;
        std::string password;
        int requestId;
    };

    struct Query {
        std::string accountID;
        int requestId;
        int typeId;
        std::optional<int> orderId; ///< report only the items of this command
    };

    struct CommandState {
        pqservice::EOrderCommandStatus status;
        pqservice::EKvTraderType tradeType;
    };

    template <class Struct>
    using QueryCallback = void (KvTraderApiCallback::*)(const char*, int, const Struct*, bool, const KvError&);
    using LoginCallback = void (KvTraderApiCallback::*)(const char*, const char*, int, const KvError&);

    /// For the application's requests; the set-up after login goes plain.
    static constexpr int kCompressed = net::Compression::kZlibSticky;
    static constexpr int kPlain = net::Compression::kNone;

    /// Logs when there is none.
    bool hasCallback() const;

    /// The only way into the application. An exception it throws must not cost it the reports that follow.
    template <class... Parameters>
    void notify(void (KvTraderApiCallback::*report)(Parameters...),
                std::type_identity_t<Parameters>... arguments) const noexcept {
        KvTraderApiCallback* const callback = m_pCallback;
        if (callback != nullptr && !m_bReleased) {
            net::runLoggingExceptions(this, "kvi::KvTraderApiCallback", [&] { (callback->*report)(arguments...); });
        }
    }

    /// The frame of every request. `send` either starts it, or gives the reason why not, returned or thrown; `refuse`
    /// then reports that reason on the caller's thread.
    void submit(std::invocable auto send, std::invocable<const PQError&> auto refuse) noexcept {
        net::runLoggingExceptions(this, "kvi::KvTraderApiImplement::submit", [&] {
            if (!hasCallback()) {
                return;
            }
            PQError refusal;
            try {
                refusal = send();
            } catch (const std::exception& failure) {
                refusal = makePQError(failure.what(), utils::kErrorFreeText);
            }
            if (!refusal.isSuccess()) {
                refuse(refusal);
            }
        });
    }

    // KvTraderApiImp.cpp
    bool start();
    void registerDataTypes();
    void connectSlots();
    std::shared_ptr<net::RPCClient> createClient(const utils::Configuration& configuration) const;
    void onConnected(const bson::BSONObj& errorInfo);

    // Transport.cpp
    bson::BSONObj wrapRequest(std::string_view method, const bson::BSONObj& params) const;

    // Login.cpp
    PQError sendLogin(const Credentials& login);
    PQError sendLogout(const Credentials& logout);
    void onUserlogin(const Credentials& login, const bson::BSONObj& reply, const bson::BSONObj& errorInfo);
    void onUserLogout(const Credentials& logout, const bson::BSONObj& reply, const bson::BSONObj& errorInfo);
    void answer(LoginCallback report, const Credentials& request, const KvError& error);
    void answerLater(LoginCallback report, const Credentials& request, const KvError& error);
    std::string machineSummary(const std::string& localIp) const;

    // LoginSetup.cpp
    void startSetUp(const Credentials& login);
    void requestMarketAndTradeDay();
    void onGetMarketAndTradeDay(const std::vector<std::string>& markets, const std::vector<std::string>& tradeDays,
                                const bson::BSONObj& errorInfo);
    void onQueryCommands(const Credentials& login, const Records& commands, const bson::BSONObj& errorInfo);
    void onGetUserInfo(const Credentials& login, const PQError& error, const pqservice::IDataPtr& response,
                       const bson::BSONObj& errorInfo);
    void loginAccounts(const pqservice::CGetUserInfoResp& info);
    void initAccounts(const pqservice::CGetUserInfoResp& info);
    void initWorkFlows(const pqservice::CGetUserInfoResp& info);
    std::string getTradingDay() const;
    std::string currentUserName() const;
    /// Null when the user has no such account.
    pqservice::CAccountInfoPtr findAccount(std::string_view key) const;

    // Pushes.cpp
    void onPushLoginStatus(const pqservice::CAccountInfoPtr& account, int status, const std::string& message);
    void onPushDeliveryStatus(const pqservice::CAccountInfoPtr& account, bool success, const std::string& message);
    void onPushData(const pqservice::CAccountInfoPtr& account, const pqservice::IDataPtr& record, const PQError& error);
    void onPushDatas(const pqservice::CAccountInfoPtr& account, const Records& records);
    void onPushed(const pqservice::CTaskDetail& task);
    void onPushed(const pqservice::COrderDetail& record);
    void onPushed(const pqservice::CDealDetail& record);
    void onPushed(const pqservice::COrderError& record);
    void onPushed(const pqservice::CCancelError& record);
    void onPushed(const pqservice::CProductNetValue& record);
    void onPushed(const pqservice::CAccountDetail& record, const pqservice::CAccountInfo& pushedFor);
    void reportOrderError(const COrderError& error);

    // CommandUpdates.cpp
    /// The tables that are for the strand only go without a lock; debug builds check that they are used there.
    void assertOnStrand() const;
    void onPushed(const pqservice::COrderCommand& command);
    void onListedAtLogin(const pqservice::COrderCommand& command);
    void startReporting(int commandId);
    void rememberStatus(const pqservice::COrderCommand& command);

    // Queries.cpp
    void reqData(const char* accountID, int requestId, int typeId, std::optional<int> orderId = std::nullopt);
    PQError sendQuery(const Query& query);
    void onReqData(const Query& query, const PQError& error, const Records& received, const bson::BSONObj& errorInfo);
    void onReqAccountDetail(const Query& query, std::span<const pqservice::IDataPtr> items, const KvError& outcome);
    void onReqOrderDetailById(const Query& query, int orderId, std::span<const pqservice::IDataPtr> items,
                              const KvError& outcome);
    void onReqPriceData(int requestId, const PQError& error, const pqservice::IDataPtr& data,
                        const bson::BSONObj& errorInfo);
    template <class Record, class Struct>
    void reportItems(QueryCallback<Struct> report, const Query& query, std::span<const pqservice::IDataPtr> items,
                     const KvError& outcome);

    // Orders.cpp
    void placeOrder(const void* order, int requestId, std::invocable auto send);
    std::optional<OrderContext> orderContext(std::string_view accountKey) const;
    PQError makeOrdinaryCommand(const COrdinaryOrder& order, pqservice::COrderCommand& command) const;
    PQError makeAlgorithmCommand(pqservice::COrderCommand& command, CAlgorithmOrder& order) const;
    PQError makeGroupCommand(pqservice::COrderCommand& command, CGroupOrder& order) const;
    void sendAlgorithmCommand(const pqservice::COrderCommandPtr& command, int requestId);
    void onCreateCommand(int requestId, const PQError& error, int commandId, const bson::BSONObj& errorInfo);
    void onCreateCommand(int requestId, const PQError& error, int commandId, const bson::BSONObj& errorInfo,
                         const pqservice::COrderCommandPtr& repayment);
    void sendRepayment(const pqservice::COrderCommand& command, int commandId, int requestId);
    void onRepayment(const std::string& accountID, int commandId, const KvError& outcome);

    // Cancels.cpp
    PQError checkCCancelInfo(int orderId, pqservice::EKvTraderType& tradeType) const;
    void onCancel(int requestId, const PQError& error, const bson::BSONObj& errorInfo);
    void onCancelOrder(int requestId, const PQError& error, const bson::BSONObj& errorInfo);

    const std::string m_strAddress;
    const std::string m_strMac;
    std::atomic<KvTraderApiCallback*> m_pCallback = nullptr;
    std::atomic<int> m_nStockPlatformId = 10000;
    std::atomic<int> m_nFuturePlatformId = 21111;

    std::atomic<bool> m_bInited = false;     ///< `init` was called, whatever came of it, and `release` not since
    std::atomic<bool> m_bStarted = false;    ///< it started the engine, which `release` has to stop
    std::atomic<bool> m_bWasStarted = false; ///< it has done so at some time, so `join` has something to wait for
    std::atomic<bool> m_bReleased = false;   ///< no more callbacks until the next `init`
    bool m_bCopy = false;                    ///< made in the parent of this forked process; set before threads exist

    mutable utils::ForkSafeMutex m_mutex; ///< guards everything down to the next mutex, and is free in a forked child
    std::vector<boost::signals2::scoped_connection> m_slots;
    std::string m_strUserName;
    std::string m_strSessionTag;
    int m_nDiffTime = 0;         ///< our clock minus the server's, in seconds
    std::string m_strTradingDay; ///< the latest that any market has had; never before `getTradingDay`
    std::map<std::string, std::string> m_mapMarketTradeDays;
    std::map<std::string, pqservice::CAccountInfoPtr, std::less<>> m_mapAccounts;      ///< by account key
    std::map<std::string, pqservice::CProductWorkFlowPtr, std::less<>> m_mapWorkFlows; ///< by account key

    mutable utils::ForkSafeSharedMutex m_commandStatusMutex;
    std::map<int, CommandState> m_mapCommandStatus; ///< every command seen, by id

    // On the strand only; both by command id.
    std::map<int, COrderInfo> m_mapPendingOrders; ///< the last update of each command that is not being reported
    std::map<int, int> m_mapReportedCommands;     ///< the commands whose updates go to the application; always 1
};

/// Seconds since 1970, in the 32 bits that the protocol has for them.
inline int currentTime() {
    return static_cast<int>(std::time(nullptr));
}

/// `a - b` for such times. It wraps, so that no clock a server reports can overflow it.
inline int timeDifference(int a, int b) {
    return static_cast<int>(std::int64_t{a} - b);
}

} // namespace kvi
