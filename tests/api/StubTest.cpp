// The generated stub on its own, talking to the stand-in's transport without the API object's envelope.

#include "implement/KvTraderApiImp.h"
#include "log/LogFiles.h"
#include "log/pqLog.h"
#include "net/RPCEngine.h"
#include "records/Registration.h"
#include "records/TypeInfo.h"
#include "standin/Packages.h"
#include "standin/Server.h"
#include "support/Bytes.h"
#include "support/Files.h"
#include "support/LogSetup.h"
#include "utils/Gbk.h"

#include <climits>
#include <future>

#include <boost/system/error_code.hpp>
#include <gmock/gmock.h>

namespace support {
namespace {

using namespace pqservice;
using bson::BSONObj;
using standin::Call;
using utils::PQError;
using Stub = rpc_ClientTrader_client;
using Records = std::vector<IDataPtr>;
using Texts = std::vector<std::string>;

/// For each type that can be received: a value on the wire, and whether a variable holds it. Where it can, the value
/// includes its field's name, so that two fields of one type cannot be mixed up.
template <class Value>
struct Sample;

template <>
struct Sample<bool> {
    static bool wire(const std::string&) { return true; }
    static bool is(bool value, const std::string&) { return value; }
};

template <>
struct Sample<int> {
    static int wire(const std::string&) { return 42; }
    static bool is(int value, const std::string&) { return value == 42; }
};

template <>
struct Sample<std::string> {
    static std::string wire(const std::string& name) { return name; }
    static bool is(const std::string& value, const std::string& name) { return value == name; }
};

template <>
struct Sample<BSONObj> {
    static BSONObj wire(const std::string& name) { return doc({{name, 1}}); }
    static bool is(const BSONObj& value, const std::string& name) { return value == wire(name); }
};

template <>
struct Sample<PQError> {
    static BSONObj wire(const std::string& name) { return doc({{"ErrorID", 9}, {"ErrorMsg", name}}); }
    static bool is(const PQError& value, const std::string& name) { return value == PQError(9, name); }
};

/// The type id decides the class only where the stub declares none.
template <class Record>
struct Sample<std::shared_ptr<Record>> {
    static BSONObj wire(const std::string&) { return doc({{"_t", 501}}); }
    static bool is(const std::shared_ptr<Record>& value, const std::string&) {
        return value && (value->getTypeInfo().m_nTypeId == 501) == std::is_same_v<Record, IData>;
    }
};

template <class Entry>
struct Sample<std::vector<Entry>> {
    static ArrayLiteral wire(const std::string& name) { return array({Sample<Entry>::wire(name)}); }
    static bool is(const std::vector<Entry>& value, const std::string& name) {
        return value.size() == 1 && Sample<Entry>::is(value[0], name);
    }
};

template <class Value>
using NameOf = std::string;

template <class Result>
Result await(std::promise<Result>& promise) {
    std::future<Result> future = promise.get_future();
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        throw std::runtime_error("nothing came");
    }
    return future.get();
}

class StubTest : public testing::Test {
protected:
    StubTest() {
        registerAllTypes();
        const standin::Certificates certificates = standin::makeCertificates();
        writeFile("authority.crt", certificates.authority);
        server = std::make_unique<standin::Server>(certificates, [this](const Call& call) {
            const std::lock_guard lock(mutex);
            lastCall = call;
            // Plain answers, so that the client never takes up a sticky method and each request shows its own.
            call.send(standin::packResponse(call.sequence, fails ? 1 : 0, answer));
        });
        net::RPCEngine::instance()->start(std::make_shared<utils::Configuration>("", true));
    }

    ~StubTest() override { net::RPCEngine::instance()->stop(); }

    net::RPCClientPtr makeClient() const {
        net::ClientSettings settings;
        settings.address = server->address();
        settings.isUseSSL = true;
        settings.sslCaPath = "authority.crt";
        return net::RPCEngine::instance()->makeClient("trader", settings);
    }

    void connect() {
        stub.m_client = makeClient();
        stub.installPushHandler();
        BSONObj errorInfo = doc({{"stale", 1}});
        stub.connect(&errorInfo);
        ASSERT_EQ(errorInfo, doc());
    }

    void answerWith(const BSONObj& reply, bool failure = false) {
        const std::lock_guard lock(mutex);
        answer = reply;
        fails = failure;
    }

    Call takeCall() {
        const std::lock_guard lock(mutex);
        return std::exchange(lastCall, {});
    }

    /// Runs both forms of a method whose reply has fields of these types and names.
    template <class... Results>
    void method(const std::string& name, auto invoke, const BSONObj& params, const NameOf<Results>&... fields) {
        SCOPED_TRACE(name);
        answerWith(doc({{fields, Sample<Results>::wire(fields)}...}));
        const auto areSamples = [&](const Results&... values) { return (Sample<Results>::is(values, fields) && ...); };
        const auto expectRequest = [&](int compression) {
            const Call call = takeCall();
            EXPECT_EQ(std::tie(call.method, call.envelope, call.compression), std::tie(name, params, compression));
        };

        std::tuple<Results...> results;
        BSONObj errorInfo;
        std::apply([&](Results&... values) { invoke(values..., &errorInfo, 0); }, results);
        EXPECT_TRUE(errorInfo.isEmpty() && std::apply(areSamples, results));
        expectRequest(0);

        std::promise<bool> delivered;
        invoke([&](const Results&... values,
                   const BSONObj& failure) { delivered.set_value(failure.isEmpty() && areSamples(values...)); },
               2);
        EXPECT_TRUE(await(delivered));
        expectRequest(2);
    }

    template <class... Arguments>
    void push(const std::string& name, boost::signals2::signal<void(Arguments...)>& signal,
              const NameOf<Arguments>&... fields) {
        SCOPED_TRACE(name);
        std::promise<bool> delivered;
        const boost::signals2::scoped_connection slot = signal.connect([&](Arguments... values) {
            delivered.set_value((Sample<std::decay_t<Arguments>>::is(values, fields) && ...));
        });
        server->push(name, doc({{fields, Sample<std::decay_t<Arguments>>::wire(fields)}...}));
        EXPECT_TRUE(await(delivered));
    }

    std::mutex mutex;
    BSONObj answer;
    bool fails = false;
    std::unique_ptr<standin::Server> server;
    Call lastCall;
    Stub stub;
};

// A method's name, and a function that calls either of its forms with these parameters.
#define CALL(name, ...) #name, [&](auto&&... rest) { stub.name(__VA_ARGS__ __VA_OPT__(, ) rest...); }

TEST_F(StubTest, EveryMethodAndEveryPush) {
    connect();
    const auto stock = std::make_shared<CStockInfo>();
    stock->m_strCode = "x";
    const Records stocks{stock, nullptr};
    const BSONObj record = doc({{"_t", 501}, {"0", ""}, {"2", "x"}});
    const ArrayLiteral records = array({record, doc()});
    const BSONObj req = doc({{"req", record}});
    const BSONObj raw = doc({{"a", 1}});
    const BSONObj config = doc({{"accounts", array()},
                                {"accountConfigs", array()},
                                {"groups", array()},
                                {"brokers", array()},
                                {"commissionInfos", array()}});
    const BSONObj commission = doc({{"m_account", doc()}, {"m_commissions", array()}});

    // clang-format off
    method<PQError, IDataPtr>(CALL(login, stock), req, "error", "response");
    method<PQError, IDataPtr>(CALL(logintest, stock), req, "error", "response");
    method<PQError, Records>(CALL(queryData, stock), req, "error", "resp");
    method<PQError, Records>(CALL(queryRawData, stock), req, "error", "resp");
    method<PQError, Records>(CALL(queryHistoryData, stock), req, "error", "resp");
    method<PQError, IDataPtr>(CALL(queryPrice, stock), req, "error", "resp");
    method<PQError, IDataPtr>(CALL(prepareInstrument, stock), req, "error", "resp");
    method<Records>(CALL(queryCommands), doc(), "cmds");
    method<Records>(CALL(queryTasks), doc(), "tasks");
    method<std::vector<CCreateTaskReqPtr>>(CALL(queryUnExcueteTasks, "m"), doc({{"strMachineTag", "m"}}), "params");
    method<PQError, IDataPtr>(CALL(order, stock), req, "error", "resp");
    method<PQError, IDataPtr>(CALL(cancel, stock), req, "error", "resp");
    method<PQError, IDataPtr>(CALL(cancelAll, stock), req, "error", "resp");
    method<PQError, IDataPtr>(CALL(queryOrderInfo, stock), req, "error", "resp");
    method<PQError, IDataPtr>(CALL(updateTradeConfig, CTradeConfig()), doc({{"req", config}}), "error", "response");
    method<PQError, IDataPtr>(CALL(getUserInfo), doc(), "error", "response");
    method<PQError, IDataPtr>(CALL(updateUserPassword, stock), req, "error", "resp");
    method<PQError, IDataPtr>(CALL(updateKvUserPassword, "u", "o", "n"),
                              doc({{"user", "u"}, {"oldPass", "o"}, {"newPass", "n"}}), "error", "resp");
    method<PQError, IDataPtr>(CALL(updateTradingAccountPassword, stock), req, "error", "resp");
    method<PQError, IDataPtr>(CALL(updateCommission, std::make_shared<CAccountCommission>()),
                              doc({{"req", commission}}), "error", "resp");
    method<PQError, CCreateTaskReqPtr>(CALL(createTask, stock), req, "error", "resp");
    method<PQError>(CALL(operateTask, 1, 2, stock), doc({{"groupId", 1}, {"taskId", 2}, {"op", record}}), "error");
    method<PQError, IDataPtr>(CALL(createStopLossCmd, stock), req, "error", "resp");
    method<std::vector<CAccountSettlementInfoPtr>, PQError>(CALL(querySettlementInfo, stock, "s", "e"),
        doc({{"account", record}, {"strDateStart", "s"}, {"strDateEnd", "e"}}), "resp", "error");
    method<PQError>(CALL(uploadData, stocks), doc({{"datas", records}}), "error");
    method<PQError, Records>(CALL(queryTransferSerial, stock), req, "error", "resp");
    method<PQError, IDataPtr>(CALL(queryBankAmount, stock), req, "error", "resp");
    method<PQError, IDataPtr>(CALL(transfer, stock), req, "error", "resp");
    method<PQError>(CALL(refreshStockList), doc(), "error");
    method<bool>(CALL(correct, stock), req, "success");
    method<bool>(CALL(refreshAccount, stock), req, "success");
    method<PQError, int>(CALL(createCommand, stock), doc({{"cmd", record}}), "error", "id");
    method<PQError>(CALL(updateCommandStatus, 1, 5, "u", 8),
                    doc({{"id", 1}, {"status", 5}, {"user", "u"}, {"traderId", 8}}), "error");
    method<bool>(CALL(queryRawCtp, stock, raw), doc({{"account", record}, {"req", raw}}), "success");
    method<PQError, std::vector<PQError>>(CALL(closePosition, stocks, 3), doc({{"reqs", records}, {"timeout", 3}}),
                                          "error", "results");
    method<Texts, Texts>(CALL(getMarketAndTradeDay), doc(), "markets", "tradeDays");

    push("pushLoginStatus", stub.m_sigLoginStatus, "accountInfo", "status", "errorMsg");
    push("pushDeliveryStatus", stub.m_sigDeliveryStatus, "account", "status", "msg");
    push("pushData", stub.m_sigData, "accountInfo", "resp", "error");
    push("pushDatas", stub.m_sigDatas, "accountInfo", "resp");
    push("pushProduct", stub.m_sigProduct, "product");
    push("pushRCMsg", stub.m_sigRCMsg, "account", "msg");
    push("pushProductRCMsg", stub.m_sigProductRCMsg, "productId", "msg");
    push("pushTraderMsg", stub.m_sigTraderMsg, "account", "msg");
    push("pushMsg", stub.m_sigMsg, "msg");
    push("pushMarketAndTradeDay", stub.m_sigMarketAndTradeDay, "market", "tradeDay");
    push("pushSettlementInfo", stub.m_sigSettlementInfo, "account", "settlement");
    push("pushRaw", stub.m_sigRaw, "account", "param");
    // clang-format on
}

TEST_F(StubTest, WithoutAClientCallsFailAtOnce) {
    const BSONObj notConnected = doc({{"ErrorID", 200000}, {"ErrorMsg", utils::gbk<"未建立连接">()}});
    PQError error(1, "mine");
    int id = 2;
    BSONObj errorInfo;
    stub.createCommand(nullptr, error, id, nullptr, 0);
    stub.createCommand(nullptr, error, id, &errorInfo, 0);
    EXPECT_EQ(std::tuple(error, id, errorInfo), std::tuple(PQError(1, "mine"), 2, notConnected));

    testing::MockFunction<void(const PQError&, int, const BSONObj&)> created;
    EXPECT_CALL(created, Call(PQError(), INT_MAX, notConnected));
    stub.createCommand(nullptr, created.AsStdFunction(), 0);
    testing::MockFunction<void(const BSONObj&)> connected;
    EXPECT_CALL(connected, Call(notConnected));
    stub.connect(connected.AsStdFunction());
    testing::MockFunction<void(bool, const BSONObj&)> disconnected;
    EXPECT_CALL(disconnected, Call(false, notConnected));
    stub.disconnect(disconnected.AsStdFunction());
}

TEST_F(StubTest, AnUnreadableReplyKeepsWhatWasReadBeforeIt) {
    connect();
    answerWith(
        doc({{"error", Sample<PQError>::wire("x")}, {"resp", array({doc({{"_t", 501}}), 1, doc({{"_t", 501}})})}}));
    std::promise<std::tuple<PQError, Records, BSONObj>> delivered;
    stub.queryData(
        nullptr,
        [&](const PQError& error, const Records& items, const BSONObj& failure) {
            delivered.set_value({error, items, failure.getOwned()});
        },
        0);
    auto [error, items, errorInfo] = await(delivered);
    EXPECT_EQ(error, PQError(9, "x"));
    EXPECT_THAT(items, testing::ElementsAre(testing::NotNull(), nullptr, nullptr));
    EXPECT_EQ(errorInfo, doc({{"error", utils::gbk<"字段解析错误">()}}));

    EXPECT_THROW(stub.queryData(nullptr, error, items, &errorInfo, 0), std::exception);
    answerWith(doc({{"why", 1}}), /*failure=*/true);
    stub.queryData(nullptr, error, items, &errorInfo, 0);
    EXPECT_EQ(errorInfo, doc({{"error", doc({{"why", 1}})}}));
}

TEST_F(StubTest, TheConnectCallbackHearsOfALossToo) {
    stub.m_client = makeClient();
    std::promise<void> connected;
    std::promise<void> lost;
    stub.connect([&](const BSONObj& errorInfo) { (errorInfo.isEmpty() ? connected : lost).set_value(); });
    await(connected);
    server->dropConnections();
    await(lost);
}

TEST_F(StubTest, CountsAsynchronousRequestsAndTheirReplies) {
    writeLogSetup("traderApi.log4cxx",
                  readFile(KV_SOURCE_DIR "/config/traderApi.log4cxx") + "log4j.logger.PQStdFile=DEBUG, fa1\n");
    utils::configureLog("traderApi.log4cxx", /*watch=*/false);
    connect();
    answerWith(doc({{"a", 1}}));
    stub.refreshStockList(nullptr, 0);
    PQError error;
    IDataPtr resp;
    stub.getUserInfo(error, resp, nullptr, 0); // answered after the first

    net::RPCEngine::instance()->getTrafficWatch()->report({});
    utils::flushLog();
    EXPECT_THAT(readFile("log/traderApi.log"),
                testing::AllOf(testing::ContainsRegex(" refreshStockList: [^\n]* 5.00B/pkg"),
                               testing::ContainsRegex(" on_refreshStockList: [^\n]* 12.00B/pkg"),
                               testing::Not(testing::HasSubstr("getUserInfo"))));
}

TEST_F(StubTest, TheApiObjectWrapsEveryKindOfCall) {
    connect();
    kvi::KvTraderApiImplement api("");
    api.m_client = stub.m_client;
    const auto expectWrapped = [this] {
        const Call call = takeCall();
        EXPECT_EQ(call.method, "future_trade");
        EXPECT_EQ(call.function(), "f");
        EXPECT_EQ(call.param(), doc({{"a", 1}}));
        EXPECT_EQ(call.envelope["user"].string(), "");
    };
    api.call("f", doc({{"a", 1}}), 0);
    expectWrapped();
    std::int64_t requestId = 0;
    api.callPersistent("f", doc({{"a", 1}}), nullptr, requestId);
    expectWrapped();
    std::promise<void> answered;
    EXPECT_EQ(api.asyncCallPersistent("f", doc({{"a", 1}}), [&](auto&&...) { answered.set_value(); }), requestId + 1);
    await(answered);
    expectWrapped();
}

// The trading connection's time-out, heartbeat and proxy are the library's own: no section of the settings changes
// them, not even one that matches every client name.
// The promise is on docs/threads.md, "Time-outs".
TEST(ApiObject, TheTradingConnectionTakesNothingFromTheClientSections) {
    writeFile("../config/traderApi.ini",
              "[app]\nreconnectSecond = 7\n[client1]\ntagTemplate = .*\ntimeoutSecond = 1\n"
              "keepAliveCheckSecond = 1\nproxyType = 3\nproxyIp = 127.0.0.1\nproxyPort = 1\n");
    kvi::KvTraderApiCallback callback;
    kvi::KvTraderApiImplement api("127.0.0.1:1");
    api.setCallback(&callback);
    ASSERT_TRUE(api.init());
    const net::ClientSettings settings = api.m_client->getClientSettings();
    api.release();
    api.join();
    EXPECT_EQ(settings.reconnectSecond, 7);
    EXPECT_EQ(settings.timeoutSecond, 600);
    EXPECT_EQ(settings.keepAliveCheckSecond, 5);
    EXPECT_EQ(settings.proxy.proxyType, net::ProxySettings::kDirect);
    EXPECT_TRUE(settings.isUseSSL);
    EXPECT_EQ(settings.sslCaPath, "../config/server.crt");
}

} // namespace
} // namespace support
