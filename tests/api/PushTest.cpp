/*
 * Has the server push states, records and errors and checks what the application is told about
 * each. Records go through `pushData`, and `reportOf` also hands back the struct delivered with
 * the report; malformed or unusual documents are written by hand and sent with `server->push`. The
 * fixture connects but does not log in, so these reports do not depend on a login.
 */
#include "api/ApiFixture.h"
#include "utils/Gbk.h"

namespace support {
namespace {

using namespace pqservice;
using testing::ElementsAre;
using testing::IsEmpty;

struct Pushes : ApiTest {
    Pushes() { start(); }

    // The record must give exactly this one report. A failed expectation does not stop the test,
    // so `at` is used to throw when there is no report to read.
    template <class Struct>
    Struct reportOf(const IDataPtr& record, const std::string& line) {
        pushData(record);
        const std::vector<Report> reports = settle();
        EXPECT_THAT(reports, ElementsAre(line));
        return reports.at(0).as<Struct>();
    }

    // It has a sub-account, and the status reports below name that, `sub`, instead of 2001.
    const bson::BSONObj account = doc({{"m_strAccountID", "2001"}, {"m_strSubAccount", "sub"}});
};

TEST_F(Pushes, StatesOfAnAccount) {
    server->push("pushLoginStatus", doc({{"accountInfo", account}, {"status", 3}, {"errorMsg", "why"}}));
    // Without a status the report says 2147483647, and without a message its text is empty.
    server->push("pushLoginStatus", doc({{"accountInfo", account}}));
    server->push("pushDeliveryStatus", doc({{"account", account}, {"status", true}, {"msg", "done"}}));
    // In any order; of two fields with one name, the first counts.
    server->push(
        "pushLoginStatus",
        doc({{"errorMsg", "first"}, {"status", 4}, {"accountInfo", account}, {"status", 5}, {"errorMsg", "second"}}));
    EXPECT_THAT(settle(), ElementsAre("onRtnLoginStatus sub 3 why", "onRtnLoginStatus sub 2147483647",
                                      "onRtnDeliveryStatus sub true done", "onRtnLoginStatus sub 4 first"));
}

// Seven pushes bring two reports. What lacks its account or cannot be read is dropped by itself,
// and neither later pushes nor the readable parts of an array are lost with it.
TEST_F(Pushes, ThoseThatCannotBeReportedCostOnlyThemselves) {
    const auto deal = doc({{"_t", 544}});
    server->push("pushLoginStatus", doc({{"status", 3}}));
    server->push("pushDeliveryStatus", doc());
    server->push("pushData", doc({{"resp", deal}}));
    server->push("pushData", doc({{"accountInfo", account}, {"resp", deal}, {"error", doc({{"x", 1}})}}));
    server->push("pushData", doc({{"accountInfo", account}, {"resp", "unreadable"}}));
    server->push("pushData", doc({{"accountInfo", account}, {"resp", doc({{"_t", 536}})}}));
    server->push("pushDatas", doc({{"accountInfo", account}, {"resp", array({deal, doc(), doc({{"_t", 7101}})})}}));
    EXPECT_THAT(settle(), ElementsAre("onRtnDealDetail data", "onRtnOrderDetail data"));
}

TEST_F(Pushes, AnOrderDetailIsCutToItsFields) {
    const auto order = std::make_shared<CFtOrderDetail>();
    // A record with nothing filled in is still reported, with the command id unset and the error
    // id 0.
    auto detail = reportOf<kvi::COrderDetail>(order, "onRtnOrderDetail data");
    EXPECT_EQ(std::pair(detail.m_nCommandID, detail.m_nErrorID), std::pair(kvi::kUnsetInt, 0));

    order->m_accountInfo = makeAccount("1001", "sub");
    order->m_kvTag = makeTag(12);
    order->m_nErrorID = 3;
    // The 300 characters are cut to 255, while the 15 of the exchange id below fit and arrive
    // whole.
    order->m_strErrorMsg = std::string(300, 'e');
    order->m_strExchangeID = std::string(15, 'x');
    order->m_nOrderStatus = EEntrustStatus::PartlyFilled;
    detail = reportOf<kvi::COrderDetail>(order, "onRtnOrderDetail data");
    EXPECT_STREQ(detail.m_strAccountID, "sub");
    EXPECT_EQ(std::tuple(detail.m_nCommandID, detail.m_nErrorID, detail.m_nOrderStatus), std::tuple(12, 3, 55));
    EXPECT_EQ(detail.m_strErrorMsg, std::string(255, 'e'));
    EXPECT_EQ(detail.m_strExchangeID, std::string(15, 'x'));
}

// `Struct` is deduced from a throwaway value, which spares naming the lambda's template argument
// at the call. The message contains printf and Boost format marks and must come back unchanged, so
// it may not be used as a format string.
TEST_F(Pushes, Errors) {
    const auto check = [this]<class Struct>(const auto& record, Struct, const std::string& line) {
        record->m_accountInfo = makeAccount("2001");
        record->ErrorID = 31;
        record->ErrorMsg = "100%s %1%";
        record->m_kvTag = makeTag(12);
        const auto error = reportOf<Struct>(record, line);
        EXPECT_EQ(std::pair(error.m_nErrorID, error.m_nCommandID), std::pair(31, 12));
        EXPECT_STREQ(error.m_strAccountID, "2001");
        EXPECT_STREQ(error.m_strErrorMsg, "100%s %1%");
    };
    check(std::make_shared<COrderError>(), kvi::COrderError(), "onRtnOrderError data");
    check(std::make_shared<CCancelError>(), kvi::CCancelError(), "onRtnCancelError data");
}

TEST_F(Pushes, FundsGoUnderTheRecordsAccountOrElseThePushs) {
    const auto futures = std::make_shared<CFtAccountDetail>();
    futures->m_strTradingDay = "20260105";
    futures->m_dBalance = 12;
    const auto funds = reportOf<kvi::CAccountDetail>(futures, "onRtnAccountDetail 2001 data");
    EXPECT_STREQ(funds.m_strAccountID, "2001");
    EXPECT_STREQ(funds.m_strTradingDate, "20260105");
    EXPECT_EQ(funds.m_dBalance, 12);

    // Under 3001 a credit record gives two reports, under 2002 just the general one. The record is
    // changed right after the first push, so the test relies on `pushData` having taken its
    // content by then.
    const auto credit = std::make_shared<CCreditAccountDetail>();
    pushData(credit, makeAccount("3001"));
    credit->m_accountInfo = makeAccount("2002");
    pushData(credit, makeAccount("3001"));
    EXPECT_THAT(settle(), ElementsAre("onRtnAccountDetail 3001 data", "onRtnCreditAccountDetail 3001 data",
                                      "onRtnAccountDetail 2002 data"));
}

// An aborted task is no error without a tag, or when its message says that the user withdrew it or
// that it was already terminated; a finished one is none either. The cancelled task with a tag is
// reported, under the account of its first order and with 2001 rather than `sub`.
TEST_F(Pushes, ATaskThatBrokeOffIsAnOrderError) {
    const auto task = std::make_shared<CTaskDetail>();
    const auto pushTask = [&](ETaskStatus status, const std::string& message) {
        task->m_eStatus = status;
        task->m_strMsg = utils::utf8ToGbk(message);
        pushData(task);
    };
    pushTask(ETaskStatus::Aborted, "without a tag");
    task->m_kvTag = makeTag(12);
    pushTask(ETaskStatus::Finished, "完成");
    pushTask(ETaskStatus::Aborted, "被用户撤销");
    pushTask(ETaskStatus::Aborted, "已终止任务");
    EXPECT_THAT(settle(), IsEmpty());

    task->m_orders = {std::make_shared<COrderInfo>()};
    task->m_orders[0]->m_accountInfo = makeAccount("2001", "sub");
    task->m_eStatus = ETaskStatus::Cancelled;
    task->m_strMsg = "broke";
    const auto error = reportOf<kvi::COrderError>(task, "onRtnOrderError data");
    EXPECT_EQ(std::pair(error.m_nErrorID, error.m_nCommandID), std::pair(8, 12));
    EXPECT_STREQ(error.m_strAccountID, "2001");
    EXPECT_STREQ(error.m_strErrorMsg, "broke");

    // Written with member names instead of positions, which is read as well. An empty tag counts
    // as a tag, and a null entry among the orders leaves the account id empty without losing the
    // report.
    const auto nullOrder =
        doc({{"_typeId", 541}, {"m_eStatus", 10}, {"m_kvTag", doc()}, {"m_orders", array({nullptr})}});
    server->push("pushData", doc({{"accountInfo", account}, {"resp", nullOrder}}));
    EXPECT_STREQ(app.await("onRtnOrderError").as<kvi::COrderError>().m_strAccountID, "");
}

} // namespace
} // namespace support
