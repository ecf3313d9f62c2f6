#include "api/ApiFixture.h"

#include <climits>

namespace support {
namespace {

using namespace pqservice;
using standin::withRecords;
using testing::ElementsAre;

using Queries = LoggedInTest;

TEST_F(Queries, EachKindAsksForItsTypeAndReportsEveryOutcome) {
    using Api = kvi::KvTraderApi;
    const struct {
        void (Api::*request)(const char*, int);
        int typeId;
        std::string callback;
    } kinds[] = {
        {&Api::reqAccountDetail, 543, "onReqAccountDetail"},
        {&Api::reqOrderDetail, 542, "onReqOrderDetail"},
        {&Api::reqDealDetail, 544, "onReqDealDetail"},
        {&Api::reqPositionDetail, 545, "onReqPositionDetail"},
        {&Api::reqPositionStatics, 547, "onReqPositionStatics"},
        {&Api::reqStkcompacts, 13902, "onReqStkcompacts"},
        {&Api::reqStksubjects, 13901, "onReqStksubjects"},
        {&Api::reqCoveredStockPosition, 632, "onReqCoveredStockPosition"},
    };
    hold("queryData");
    for (const auto& kind : kinds) {
        const auto ask = [&] {
            std::invoke(kind.request, api, "2001", 5);
            return takeCall("queryData");
        };
        const auto account = doc({{"_t", 504}, {"0", 2}, {"1", 7}, {"3", "B1"}, {"6", "2001"}});
        const Call first = ask();
        EXPECT_EQ(first.compression, 2);
        EXPECT_EQ(first.param(), doc({{"req", doc({{"_t", 506}, {"0", kind.typeId}, {"2", account}})}}));

        const auto item = doc({{"_t", kind.typeId}});
        first.reply(doc({{"resp", array({item, doc(), item})}}));
        ask().reply(doc());
        ask().reply(doc({{"error", doc({{"ErrorID", 5}, {"ErrorMsg", "no"}})}, {"resp", array({item})}}));
        ask().reply(doc({{"resp", array({item, 1})}}));
        const std::string head = kind.callback + " 2001 5 ";
        EXPECT_THAT(settle(), ElementsAre(head + "data more ok", head + "data more ok", head + "data last ok",
                                          head + "null last ok", head + "null last 5 no",
                                          head + R"(null last 300000 {"error": "字段解析错误"})"));

        std::invoke(kind.request, api, "9999", 6);
        std::invoke(kind.request, api, nullptr, 7);
        EXPECT_THAT(app.takeAll(), ElementsAre(kind.callback + " 9999 6 null last 200004 未找到账号",
                                               kind.callback + " 7 null last 200006 无效的请求参数"));
    }
}

TEST_F(Queries, ACreditAccountsFiguresFollowItsFunds) {
    const auto detail = std::make_shared<CCreditAccountDetail>();
    detail->m_dBalance = 12;
    detail->m_dFinMaxQuota = 34;
    replyTo("queryData", withRecords("resp", {detail, detail}));
    api->reqAccountDetail("3001", 5);
    const std::vector<Report> reports = settle();
    ASSERT_THAT(reports, ElementsAre("onReqAccountDetail 3001 5 data more ok", "onReqAccountDetail 3001 5 data last ok",
                                     "onReqCreditAccountDetail 3001 5 data more ok",
                                     "onReqCreditAccountDetail 3001 5 data last ok"));
    EXPECT_EQ(reports[1].as<kvi::CAccountDetail>().m_dBalance, 12);
    EXPECT_EQ(reports[3].as<kvi::CCreditAccountDetail>().m_dFinMaxQuota, 34);
}

TEST_F(Queries, FundsOfAnAccountThatHasGoneAreNotReported) {
    hold("queryData");
    api->reqAccountDetail("3001", 5);
    replyTo("getUserInfo", standin::withRecord("response", std::make_shared<CGetUserInfoResp>()));
    logIn();
    takeCall("queryData").reply(withRecords("resp", {std::make_shared<CCreditAccountDetail>()}));
    EXPECT_THAT(settle(), ElementsAre("onReqAccountDetail 3001 5 null last ok"));
}

// The answer for one order id ends with isLast on its own last entry, or is one empty call, so its end always shows.
TEST_F(Queries, TheOrdersOfOneCommandAlwaysEndWithALast) {
    std::vector<IDataPtr> orders;
    for (const int commandId : {5, 7, 7, 9}) {
        const auto order = std::make_shared<COrderDetail>();
        order->m_kvTag = makeTag(commandId);
        orders.push_back(order);
    }
    replyTo("queryData", withRecords("resp", orders));
    api->reqOrderDetail("2001", 1, 7);
    api->reqOrderDetail("2001", 2, 8);
    const std::vector<Report> reports = settle();
    ASSERT_THAT(reports, ElementsAre("onReqOrderDetail 2001 1 data more ok", "onReqOrderDetail 2001 1 data last ok",
                                     "onReqOrderDetail 2001 2 null last ok"));
    EXPECT_EQ(reports[0].as<kvi::COrderDetail>().m_nCommandID, 7);
}

TEST_F(Queries, APriceRequestNamesTheMarketsPlatform) {
    for (const auto& [market, platform] : {std::pair{"SZ", 10000}, {"SH", 10000}, {"sh", 21111}, {"DCE", 21111}}) {
        api->reqPriceData(market, "x", 5);
        const auto noAccount = doc({{"_t", 504}, {"0", INT_MAX}});
        EXPECT_EQ(takeCall("queryPrice").param(),
                  doc({{"req", doc({{"_t", 508}, {"0", noAccount}, {"1", platform}, {"2", market}, {"3", "x"}})}}));
        EXPECT_EQ(app.await("onReqPriceData 5 data ok").as<kvi::CPriceData>().m_dLastPrice, TradingDesk::kMarketPrice);
    }

    replyTo("queryPrice", standin::withRecord("resp", makeAccount("2001")));
    api->reqPriceData("SH", "x", 6);
    EXPECT_EQ(app.await("onReqPriceData 6 data ok").as<kvi::CPriceData>().m_dLastPrice, kvi::kUnsetDouble);

    replyTo("queryPrice", standin::refusal(4, "no"));
    api->reqPriceData("SH", nullptr, 7);
    api->reqPriceData("SH", "x", 8);
    EXPECT_THAT(settle(), ElementsAre("onReqPriceData 7 null 200006 无效的请求参数", "onReqPriceData 8 null 4 no"));
}

// The README tells a user who tries the stand-in that it keeps no positions, even after a deal.
TEST_F(Queries, TheStandInKeepsNoPositionsAfterADeal) {
    const kvi::COrdinaryOrder order = purchase();
    api->order(&order, 4);
    app.await("onRtnDealDetail");
    api->reqPositionDetail("2001", 5);
    EXPECT_THAT(settle(), testing::Contains("onReqPositionDetail 2001 5 null last ok"));
}

} // namespace
} // namespace support
