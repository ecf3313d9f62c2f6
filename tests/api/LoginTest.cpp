#include "api/ApiFixture.h"
#include "utils/Gbk.h"
#include "utils/MachineInfo.h"

#include <unistd.h>

namespace support {
namespace {

using namespace pqservice;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

/// `printf abc | sha1sum`
constexpr char kHashOfAbc[] = "a9993e364706816aba3e25717850c26c9cd0d89d";

struct Login : ApiTest {
    Login() { start(); }

    /// The work flow that an order on the account names, or the order's refusal.
    std::string workFlowOf(std::string_view account) {
        hold("createCommand");
        kvi::COrdinaryOrder order = purchase();
        setText(order.m_strAccountID, account);
        api->order(&order, 2);
        const std::vector<Report> refusal = settle();
        return refusal.empty() ? takeCall("createCommand").param().getFieldDotted("cmd.4").toString() : refusal[0].line;
    }
};

TEST_F(Login, SendsTheLoginAndLogoutDocuments) {
    api->userLogin("ann", "abc", 1);
    const Call login = takeCall("proxy");
    const std::string mac = utils::getMacAddress();
    // The library has a GUID of its own, so only its shape can be known.
    const std::string guid(login.param()["guid"].string());
    EXPECT_THAT(guid, testing::MatchesRegex(R"(\{[0-9A-F-]{36}\})"));
    EXPECT_EQ(login.compression, 2);
    EXPECT_EQ(login.envelope, doc({{"function", "login"},
                                   {"client_id", 6},
                                   {"process_id", getpid()},
                                   {"user", "ann"},
                                   {"version", "1.0.0.096"},
                                   {"mac", mac},
                                   {"param", doc({{"user", "ann"},
                                                  {"pass", kHashOfAbc},
                                                  {"cmd", 0},
                                                  {"client_id", 6},
                                                  {"mac", mac},
                                                  {"cpuid", utils::getCpuId()},
                                                  {"diskid", utils::getDiskId()},
                                                  {"guid", guid},
                                                  {"cpuidex", utils::getCpuIdEx()},
                                                  {"biosid", utils::getBiosId()},
                                                  {"diskname", ""},
                                                  {"hostname", utils::getHostName()},
                                                  {"diskinfo", utils::getDiskInfo()},
                                                  {"localip", utils::getLocalIp()}})}}));

    api->userLogout("ann", "abc", 2);
    const Call logout = takeCall("proxy");
    EXPECT_EQ(logout.compression, 2);
    EXPECT_EQ(logout.envelope,
              doc({{"function", "login"},
                   {"client_id", 6},
                   {"process_id", getpid()},
                   {"user", "ann"},
                   {"param", doc({{"user", "ann"}, {"pass", kHashOfAbc}, {"cmd", 1}, {"client_id", 6}})}}));
}

TEST_F(Login, KeepsPasswordsOutOfTheLog) {
    const auto info = TradingDesk::userInfo();
    info->m_accounts[0]->m_strPassword = "broker-secret";
    replyTo("getUserInfo", standin::withRecord("response", info));
    logIn();
    const std::string hash(takeCall("proxy").param()["pass"].string());
    api->userLogout(TradingDesk::kUser, TradingDesk::kPassword, 2);
    api->userLogin(TradingDesk::kUser, "wrong-secret", 3);
    settle();
    EXPECT_THAT(log("m_nDiffTime", 2), AllOf(HasSubstr("userName: demo"), Not(HasSubstr(TradingDesk::kPassword)),
                                             Not(HasSubstr(hash)), Not(HasSubstr("secret"))));
}

TEST_F(Login, ReportsTheServersVerdict) {
    const auto refused = [](int result) { return doc({{"result", result}, {"reason", "x"}}); };
    const struct {
        bson::BSONObj reply;
        std::string login;
        std::string logout;
    } cases[] = {
        {refused(8), "8 密码输入错误", "8 您输入的用户名或密码有误"},
        {refused(9), "9 用户不存在", "9 您输入的用户名或密码有误"},
        {refused(10), "10 非法mac地址登录", "10 您输入的用户名或密码有误"},
        {refused(12), "12 查询数据库失败", "12 您输入的用户名或密码有误"},
        {refused(16), "16 非法ip登录", "16 您输入的用户名或密码有误"},
        {refused(200006), "200006 您输入的参数有误", "200006 您输入的用户名或密码有误"},
        {refused(7), "300000 您输入的用户名或密码有误", "7 您输入的用户名或密码有误"},
        {doc({{"result", 9.0}}), "300001 未知错误", "9 未知错误"},
        {doc({{"currenttime", INT_MIN}}), "ok", "ok"},
    };
    for (const auto& [reply, login, logout] : cases) {
        replyTo("proxy", reply);
        api->userLogin("u", "p", 1);
        EXPECT_EQ(app.await("onUserLogin"), "onUserLogin u p 1 " + login);
        api->userLogout("u", "p", 2);
        EXPECT_EQ(app.await("onUserLogout"), "onUserLogout u p 2 " + logout);
    }
}

// An error that names id 0 is reported as 300000 with its text, since id 0 would tell the application it is logged in.
TEST_F(Login, ACallThatFailedIsNeverASuccess) {
    const std::pair<bson::BSONObj, std::string> cases[] = {
        {doc({{"ErrorID", 200003}, {"ErrorMsg", utils::gbk<"超时">()}}), "200003 超时"},
        {doc({{"ErrorID", 0}, {"ErrorMsg", "locked %s"}}), "300000 locked %s"},
        {doc({{"ErrorID", "5"}}), R"(300000 {"error": {"ErrorID": "5"}})"},
    };
    for (const auto& [error, expected] : cases) {
        failCalls("proxy", error);
        api->userLogin("u", "p", 1);
        EXPECT_THAT(settle(), ElementsAre("onUserLogin u p 1 " + expected));
    }
    api->userLogout("u", "p", 2);
    api->userLogin(nullptr, "p", 3);
    api->userLogout("u", nullptr, 4);
    EXPECT_THAT(settle(), testing::UnorderedElementsAre(R"(onUserLogout u p 2 300000 {"error": {"ErrorID": "5"}})",
                                                        "onUserLogin p 3 200006 无效的请求参数",
                                                        "onUserLogout u 4 200006 无效的请求参数"));
    EXPECT_EQ(countCalls("getUserInfo"), 0);
}

TEST_F(Login, ReportsUnfinishedCommandsAndLogsTheAccountsIn) {
    replyTo("queryCommands", standin::withRecords("cmds", {makeCommand(1, -1), makeCommand(2, 4), nullptr,
                                                           makeAccount("2001"), makeCommand(3, 3), makeCommand(4, 5)}));
    api->userLogin(TradingDesk::kUser, TradingDesk::kPassword, 1);
    EXPECT_THAT(app.takeThrough("onUserLogin"),
                ElementsAre("onRtnOrder 1:-1", "onRtnOrder 3:3", "onUserLogin demo demo-password 1 ok"));
    EXPECT_THAT(settle(), ElementsAre("onRtnLoginStatus 1001 0", "onRtnLoginStatus 2001 0", "onRtnLoginStatus 3001 0",
                                      "onRtnLoginStatus 6001 0"));

    // Asked for plain, the set-up still follows the sticky method that the login was answered with.
    for (const std::string function : {"getMarketAndTradeDay", "queryCommands", "getUserInfo"}) {
        const Call call = takeCall(function);
        EXPECT_EQ(call.method, "future_trade");
        EXPECT_EQ(call.compression, 2);
        EXPECT_EQ(call.envelope, doc({{"function", function},
                                      {"param", doc()},
                                      {"user", "demo"},
                                      {"client_id", 6},
                                      {"mac", utils::getMacAddress()}}));
    }
    EXPECT_EQ(takeCall("login").compression, 2);

    pushData(makeCommand(1, 2));
    pushData(makeCommand(2, 2));
    EXPECT_THAT(settle(), ElementsAre("onRtnOrder 1:2"));
}

TEST_F(Login, OnlyTheUserInformationCanFailTheSetUp) {
    failCalls("getMarketAndTradeDay", doc());
    failCalls("queryCommands", doc());
    EXPECT_THAT(logIn(), ElementsAre("onUserLogin demo demo-password 1 ok"));

    const std::pair<bson::BSONObj, std::string> cases[] = {
        {standin::refusal(77, "no"), "77 no"},
        {doc({{"response", "text"}}), R"(300000 {"error": "字段解析错误"})"},
        {doc(), "300000 登录失败，未收到用户信息"},
        {standin::withRecord("response", makeAccount("2001")), "300000 登录失败，未收到用户信息"},
    };
    for (const auto& [reply, expected] : cases) {
        replyTo("getUserInfo", reply);
        EXPECT_THAT(logIn(), ElementsAre("onUserLogin demo demo-password 1 " + expected));
    }
    EXPECT_EQ(workFlowOf("2001"), "21") << "the first login's tables stay";
}

// The promise is on the comment of onUserLogin, and on docs/threads.md, "Requests and their answers".
TEST_F(Login, ALoginWhoseCommandListFailsKnowsNoneOfTheCommandsUntilALaterLoginListsThem) {
    failCalls("queryCommands", doc());
    EXPECT_THAT(logIn(), ElementsAre("onUserLogin demo demo-password 1 ok"));
    EXPECT_THAT(log("onQueryCommands"), AllOf(HasSubstr(" ERROR "), HasSubstr("userLogin. userName: demo, machine: ")));
    api->cancel(5, 2);
    pushData(makeCommand(5, 2));
    EXPECT_THAT(settle(), ElementsAre("onCancel 2 300000 撤单失败，当前用户无法撤销该指令"));

    replyTo("queryCommands", standin::withRecords("cmds", {makeCommand(5, -1)}));
    EXPECT_THAT(logIn(), ElementsAre("onRtnOrder 5:-1", "onUserLogin demo demo-password 1 ok"));
    pushData(makeCommand(5, 2));
    EXPECT_THAT(settle(), ElementsAre("onRtnOrder 5:2"));
}

TEST_F(Login, GivesEachAccountItsFirstMainTradingWorkFlow) {
    const auto info = TradingDesk::userInfo();
    const CProductWorkFlow model = *info->m_products[0]->m_workFlows[0];
    info->m_accounts = {makeAccount("2001"), makeAccount("2002"), makeAccount("2003", "sub")};
    const auto addFlow = [&](int id, const std::vector<CAccountInfoPtr>& accounts) -> CProductWorkFlow& {
        const auto product = info->m_products.emplace_back(std::make_shared<CProduct>());
        const auto flow = product->m_workFlows.emplace_back(std::make_shared<CProductWorkFlow>(model));
        flow->m_nId = id;
        flow->m_accounts = accounts;
        return *flow;
    };
    info->m_products.clear();
    addFlow(1, info->m_accounts).m_nParentFlowId = 5;
    addFlow(2, info->m_accounts).m_eWorkFlowType = EWorkFlowType::Finance;
    addFlow(3, info->m_accounts).m_nodes = {std::make_shared<CProductWorkFlowNode>()};
    addFlow(4, {info->m_accounts[0]});
    addFlow(5, {info->m_accounts[0], info->m_accounts[2], makeAccount("2004")});
    replyTo("getUserInfo", standin::withRecord("response", info));
    logIn();

    EXPECT_EQ(workFlowOf("2001"), "4");
    EXPECT_EQ(workFlowOf("sub"), "5");
    for (const char* account : {"2002", "2003", "2004"}) {
        EXPECT_EQ(workFlowOf(account), "onOrder 2 -1 200004 未找到账号") << account;
    }
}

// Only an element that is no object at all arrives as a null pointer, and the record writer never makes one.
TEST_F(Login, SkipsNullEntriesOfTheUserInformation) {
    const auto account = doc({{"m_nBrokerType", 2}, {"m_strAccountID", "2001"}});
    const auto flow = doc({{"m_nId", 9},
                           {"m_nodes", array({nullptr, doc({{"m_users", array({"demo"})}})})},
                           {"m_accounts", array({nullptr, account})}});
    replyTo(
        "getUserInfo",
        doc({{"response", doc({{"_typeId", 7115},
                               {"m_accounts", array({nullptr, account})},
                               {"m_products", array({nullptr, doc({{"m_workFlows", array({nullptr, flow})}})})}})}}));
    logIn();
    EXPECT_EQ(countCalls("login"), 1);
    EXPECT_EQ(workFlowOf("2001"), "9");
}

TEST_F(Login, OrdersCarryTheLatestTradingDayEverSeen) {
    const std::pair<bson::BSONObj, std::string> logins[] = {
        {doc({{"markets", array({"SH", "SZ", "IF"})}, {"tradeDays", array({"20260109", "20260109"})}}), "<type 0>"},
        {doc({{"markets", array({"SH", "IF", "SZ"})}, {"tradeDays", array({"20260105", "20260106", "20260105"})}}),
         "\"20260106\""},
        {doc({{"markets", array({"SH"})}, {"tradeDays", array({"20260102"})}}), "\"20260106\""},
    };
    hold("createCommand");
    for (const auto& [reply, day] : logins) {
        replyTo("getMarketAndTradeDay", reply);
        logIn();
        const kvi::COrdinaryOrder order = purchase();
        api->order(&order, 2);
        EXPECT_EQ(takeCall("createCommand").param().getFieldDotted("cmd.19").toString(), day);
    }
}

} // namespace
} // namespace support
