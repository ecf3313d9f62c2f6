/*
 * Places and cancels orders through the library's API against a scripted server and compares the
 * callbacks that come back as lines of text. A test builds an order with `purchase`, `algorithm`
 * or `group`, then either asks `verdictOn` whether it was refused on the spot or lets the server
 * answer and collects the reports. Where timing matters, the server's call is held first, so that
 * the test decides whether a reply comes before or after a pushed update. Request numbers such as
 * 7 come back in the reports and tie an answer to its request.
 */
#include "api/ApiFixture.h"

#include <cmath>

namespace support {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

// `verdictOn` returns this when a command went out and no report came back. The texts below are
// the tail of a report line, error code first, so a refusal can be compared whole.
const std::string kSent = "sent";
const std::string kBadPrice = "200006 下单失败，账号报价非法";
const std::string kWrongMarket = "200006 下单失败，账号类型与市场类型不一致";
const std::string kPlaceInterval = "200006 下单失败，下单间隔不得小于 0.5s";
const std::string kWithdrawInterval = "200006 下单失败，撤单间隔不得小于 0.5s";
const std::string kInvalid = "200006 无效的请求参数";
const std::string kNoAccount = "200004 未找到账号";

struct Orders : LoggedInTest {
    /// `kSent`, or the error of a refusal that came before `order` returned and left the server alone.
    template <class Order>
    std::string verdictOn(Order* order) {
        // With the call held, an accepted order gets no answer, so a report found below comes from
        // the library's own checks. Calls are counted as a difference because held ones pile up
        // when a test asks repeatedly.
        hold("createCommand");
        const std::size_t before = countCalls("createCommand");
        api->order(order, 7);
        const std::vector<Report> reports = app.takeAll();
        EXPECT_THAT(settle(), IsEmpty());
        // Either a command and no report (1 + 0) or a report and no command (0 + 1); both or
        // neither fails.
        EXPECT_EQ(countCalls("createCommand") - before + reports.size(), 1);
        constexpr std::string_view kRefused = "onOrder 7 -1 ";
        return reports.empty() ? kSent
                               : reports[0].line.substr(reports[0].line.starts_with(kRefused) ? kRefused.size() : 0);
    }

    // Accepted as it stands: the market is in lower case, and no price is needed until a test sets
    // a fixed price type.
    static kvi::CAlgorithmOrder algorithm() {
        kvi::CAlgorithmOrder order;
        setText(order.m_strAccountID, "2001");
        setText(order.m_strMarket, "sh");
        order.m_eOperationType = kvi::OPERATION_BUY;
        order.m_nVolume = 100;
        return order;
    }

    // Fills the whole market array, not the first `entries` places, because callers pass counts
    // such as -1 and 501 that cannot serve as loop bounds.
    static kvi::CGroupOrder group(int entries) {
        kvi::CGroupOrder order;
        order.m_orderParam = algorithm();
        order.m_nOrderNum = entries;
        for (auto& market : order.m_strMarketList) {
            setText(market, "sz");
        }
        return order;
    }
};

TEST_F(Orders, TheAccountMustSuitTheMarketAndAFixedPriceBeOne) {
    const struct {
        const char* account;
        const char* market;
        int priceType;
        double price;
        std::string verdict;
    } cases[] = {
        {"2001", "SH", 11, 0.00002, kSent},
        {"2001", "SH", 11, -3, kSent},
        {"2001", "SH", 11, 0.000005, kBadPrice},
        {"2001", "SH", 11, kvi::kUnsetDouble, kBadPrice},
        {"2001", "SH", 11, NAN, kBadPrice},
        {"2001", "SH", 11, -INFINITY, kBadPrice},
        {"2001", "SH", 12, kvi::kUnsetDouble, kSent},
        {"3001", "sz", 11, 1, kSent},
        {"6001", "SH", 11, 1, kWrongMarket},
        {"6001", "sho", 11, 1, kSent},
        {"2001", "SHO", 11, 1, kWrongMarket},
        {"1001", "dce", 11, 1, kSent},
        {"2001", "dce", 11, 1, kWrongMarket},
        {"3001", "CFFEX", 11, 1, kWrongMarket},
        {"6001", "HK", 11, 1, kSent},
        {"9999", "SH", 11, 0, kNoAccount},
    };
    for (const auto& expected : cases) {
        const auto check = [&](auto order) {
            setText(order.m_strAccountID, expected.account);
            setText(order.m_strMarket, expected.market);
            order.m_ePriceType = expected.priceType;
            order.m_dPrice = expected.price;
            EXPECT_EQ(verdictOn(&order), expected.verdict) << expected.account << expected.market << expected.price;
        };
        check(purchase());
        check(algorithm());
    }
}

// Earlier faults stay in place as new ones are added, so each verdict shows which check runs
// first. An ordinary order is judged on price before market; an algorithmic one on place interval,
// withdraw interval, market, then price.
TEST_F(Orders, OfTwoFaultsEachKindReportsItsOwnFirst) {
    kvi::COrdinaryOrder ordinary = purchase(0);
    setText(ordinary.m_strMarket, "IF");
    EXPECT_EQ(verdictOn(&ordinary), kBadPrice);

    kvi::CAlgorithmOrder order = algorithm();
    setText(order.m_strMarket, "IF");
    order.m_ePriceType = kvi::PRICE_FIXED;
    EXPECT_EQ(verdictOn(&order), kWrongMarket);
    order.m_dWithdrawOrderInterval = 0.4;
    EXPECT_EQ(verdictOn(&order), kWithdrawInterval);
    order.m_dPlaceOrderInterval = NAN;
    EXPECT_EQ(verdictOn(&order), kPlaceInterval);
}

// Whether a price type is allowed can depend on the operation: 3 passes with 18 and is refused
// with 19. An empty group goes out, and 500 entries are the most accepted.
TEST_F(Orders, GroupChecks) {
    const std::string deepLevel = "300000 下单失败，组合交易暂不支持买卖2345报单";
    const struct {
        int entries;
        int priceType;
        int operation;
        std::string verdict;
    } cases[] = {
        {500, 14, 18, kSent},
        {501, 14, 18, kInvalid},
        {-1, 14, 18, kInvalid},
        {0, 2, 19, kSent},
        {1, 3, 18, kSent},
        {1, 3, 19, deepLevel},
        {1, 4, 19, kSent},
        {1, 6, 18, kSent},
        {1, 7, 18, deepLevel},
        {1, 10, 19, kSent},
        {1, 11, 18, "200006 下单失败，组合交易不支持指定价"},
    };
    for (const auto& [entries, priceType, operation, verdict] : cases) {
        kvi::CGroupOrder order = group(entries);
        order.m_orderParam.m_ePriceType = priceType;
        order.m_orderParam.m_eOperationType = operation;
        EXPECT_EQ(verdictOn(&order), verdict) << entries << " " << priceType << " " << operation;
    }

    // The bad interval is still there when the second market is broken, so the last verdict shows
    // that markets are checked before intervals. The first market stays in lower case: a refused
    // group's list is not rewritten.
    kvi::CGroupOrder order = group(2);
    order.m_orderParam.m_dWithdrawOrderInterval = NAN;
    EXPECT_EQ(verdictOn(&order), kWithdrawInterval);
    setText(order.m_strMarketList[1], "CFFEX");
    EXPECT_EQ(verdictOn(&order), "200006 下单失败，组合交易只支持股票");
    EXPECT_STREQ(order.m_strMarketList[0], "sz");
}

// The type is spelled out because `nullptr` gives the template nothing to deduce, and it selects
// the overload of `order` to call.
TEST_F(Orders, ANullOrderIsRefused) {
    EXPECT_EQ(verdictOn<const kvi::COrdinaryOrder>(nullptr), kInvalid);
    EXPECT_EQ(verdictOn<kvi::CAlgorithmOrder>(nullptr), kInvalid);
    EXPECT_EQ(verdictOn<kvi::CGroupOrder>(nullptr), kInvalid);
}

TEST_F(Orders, AdjustmentsAreWrittenBack) {
    const struct {
        double rate, offset, keptRate, keptOffset;
    } cases[] = {{kvi::kUnsetDouble, 3, 1, 2}, {-0.3, 0.5, 0, 0}, {0.1, -0.5, 0.1, -0.2}, {0.1, 0.15, 0.1, 0.15}};
    for (const auto& [rate, offset, keptRate, keptOffset] : cases) {
        kvi::CAlgorithmOrder order = algorithm();
        order.m_dPriceRangeRate = rate;
        order.m_dSuperPrice = offset;
        EXPECT_EQ(verdictOn(&order), kSent);
        EXPECT_EQ(std::pair(order.m_dPriceRangeRate, order.m_dSuperPrice), std::pair(keptRate, keptOffset));
        EXPECT_STREQ(order.m_strMarket, "SH");
    }
}

// NaN compares false with any bound, so clamping by comparison would leave it in place; it has to
// be refused instead. The second verdict depends on the NaN still being in the parameters after
// the first refusal.
TEST_F(Orders, ANaNCannotSlipPastTheBounds) {
    for (const auto field : {&kvi::CAlgorithmOrder::m_dPriceRangeRate, &kvi::CAlgorithmOrder::m_dSuperPrice}) {
        kvi::CGroupOrder basket = group(1);
        basket.m_orderParam.*field = NAN;
        EXPECT_EQ(verdictOn(&basket), kInvalid);
        EXPECT_EQ(verdictOn(&basket.m_orderParam), kInvalid);
    }
}

// The promise is on docs/threads.md, "Requests and their answers".
TEST_F(Orders, EveryKindLearnsItsIdBeforeItsFirstUpdate) {
    // Settling after each order keeps the three sequences apart; they may differ in nothing but
    // the id, which counts up from 1.
    const auto filled = [](const std::string& id) {
        return ElementsAre("onOrder 7 " + id + " ok", "onRtnOrder " + id + ":2", "onRtnOrderDetail data",
                           "onRtnDealDetail data", "onRtnOrderDetail data", "onRtnOrder " + id + ":4");
    };
    const kvi::COrdinaryOrder ordinary = purchase();
    api->order(&ordinary, 7);
    EXPECT_THAT(settle(), filled("1"));
    kvi::CAlgorithmOrder algorithmic = algorithm();
    api->order(&algorithmic, 7);
    EXPECT_THAT(settle(), filled("2"));
    kvi::CGroupOrder basket = group(1);
    api->order(&basket, 7);
    EXPECT_THAT(settle(), filled("3"));
}

// Until the reply names id 12, the library cannot tell whose updates these are and keeps them
// back. The reply then releases just the latest, 4, and nothing for 99. Statuses 4 and 5 both end
// an order, so 5 after 4 and 2 after 5 stay silent. Once the id is known, updates are passed on
// one by one.
TEST_F(Orders, OnlyTheLastHeldBackUpdateIsReportedAndNoneAfterTheEnd) {
    const Call call = placeHeld();
    pushData(makeCommand(12, 2));
    pushData(makeCommand(12, 4));
    pushData(makeCommand(99, 2)); // somebody else's
    EXPECT_THAT(settle(), IsEmpty());
    call.reply(doc({{"id", 12}}));
    pushData(makeCommand(12, 5));
    EXPECT_THAT(settle(), ElementsAre("onOrder 7 12 ok", "onRtnOrder 12:4"));

    placeHeld().reply(doc({{"id", 13}}));
    for (const int status : {1, 3, 5, 2}) {
        pushData(makeCommand(13, status));
    }
    EXPECT_THAT(settle(), ElementsAre("onOrder 7 13 ok", "onRtnOrder 13:1", "onRtnOrder 13:3", "onRtnOrder 13:5"));
}

// An error is reported with the server's command id where the reply has one, 12 here, and with
// 2147483647 otherwise. A call that fails outright gets code 300000 with the failure document as
// its text.
TEST_F(Orders, AFailedOrderIsReportedOnceAndHasNoUpdates) {
    placeHeld().reply(doc({{"error", doc({{"ErrorID", 55}, {"ErrorMsg", "limit"}})}, {"id", 12}}));
    placeHeld().fail(doc({{"why", "busy"}}));
    pushData(makeCommand(12, 2));
    EXPECT_THAT(settle(),
                ElementsAre("onOrder 7 12 55 limit", R"(onOrder 7 2147483647 300000 {"error": {"why": "busy"}})"));

    replyTo("createCommand", standin::refusal(56, "closed"));
    kvi::CAlgorithmOrder order = algorithm();
    api->order(&order, 8);
    EXPECT_THAT(settle(), ElementsAre("onOrder 8 2147483647 56 closed"));
}

// A direct repayment takes two calls, `createCommand` and, after its answer, `order`. A refusal of
// the second can no longer go to `onOrder`, which has already said ok, so it arrives as an
// `onRtnOrderError` naming the command.
TEST_F(Orders, ARefusedRepaymentIsAnOrderError) {
    kvi::COrdinaryOrder repayment = purchase();
    setText(repayment.m_strAccountID, "3001");
    repayment.m_eOperationType = kvi::OPERATION_REPAY_DIRECTLY;
    hold("order");

    // Its command's updates stay held back for good, but its details and deals are reported.
    placeHeld(repayment).reply(doc({{"id", 12}}));
    takeCall("order").reply(doc());
    pushData(makeCommand(12, 2));
    const auto detail = std::make_shared<pqservice::COrderDetail>();
    detail->m_kvTag = makeTag(12);
    pushData(detail);
    const auto deal = std::make_shared<pqservice::CDealDetail>();
    deal->m_kvTag = makeTag(12);
    pushData(deal);
    pushData(makeCommand(12, 4));
    EXPECT_THAT(settle(), ElementsAre("onOrder 7 12 ok", "onRtnOrderDetail data", "onRtnDealDetail data"));

    placeHeld(repayment).reply(doc({{"id", 13}}));
    takeCall("order").reply(standin::refusal(61, "no debt"));
    const std::vector<Report> reports = settle();
    ASSERT_THAT(reports, ElementsAre("onOrder 7 13 ok", "onRtnOrderError data"));
    const auto& error = reports[1].as<kvi::COrderError>();
    EXPECT_STREQ(error.m_strAccountID, "3001");
    EXPECT_EQ(std::pair(error.m_nCommandID, error.m_nErrorID), std::pair(13, 61));
    EXPECT_THAT(log("orderID: 13"), HasSubstr("orderID: 13, errorMsg: no debt"));

    // A refused command must not lead to a repayment. The two earlier `order` calls were taken, so
    // a count of 0 means that no third one was sent.
    placeHeld(repayment).reply(standin::refusal(62, "no"));
    EXPECT_THAT(settle(), ElementsAre("onOrder 7 2147483647 62 no"));
    settle();
    EXPECT_EQ(countCalls("order"), 0);
}

// The reaction throws after each callback, and the sequence must run to its end all the same.
// Cancel 9 names an unknown command and is answered at once, ahead of cancel 8, which has to go to
// the server. The price of 9 leaves the order open, so there is something to cancel.
TEST_F(Orders, CallbacksMayCallTheApiAndMayThrow) {
    app.react([this](const std::string& line) {
        if (line == "onRtnOrder 1:2") {
            api->cancel(1, 8);
            api->cancel(99, 9); // answered from inside this callback
        }
        throw std::runtime_error("the application's fault");
    });
    const kvi::COrdinaryOrder order = purchase(9);
    api->order(&order, 7);
    EXPECT_THAT(app.takeThrough("onRtnOrder 1:5"),
                ElementsAre("onOrder 7 1 ok", "onRtnOrder 1:2", StartsWith("onCancel 9 300000"),
                            "onRtnOrderDetail data", "onCancel 8 ok", "onRtnOrderDetail data", "onRtnOrder 1:5"));
    // This answer is delivered inside `cancel` on the test's own thread, and the exception thrown
    // by the reaction must not pass through to the caller.
    EXPECT_NO_THROW(api->cancel(99, 10));
}

// An application that guards its state with one lock takes it both around its requests and in its callbacks.
TEST_F(Orders, ARequestDoesNotWaitForACallback) {
    std::mutex applicationLock;
    app.react([&](const std::string&) { const std::lock_guard lock(applicationLock); });
    {
        // The deal's callback blocks in the reaction on the lock held here, and `await` returns
        // once that callback has begun. If `order` waited for it to finish, neither thread could
        // go on.
        const std::lock_guard lock(applicationLock);
        pushData(std::make_shared<pqservice::CDealDetail>());
        app.await("onRtnDealDetail");
        const kvi::COrdinaryOrder order = purchase();
        api->order(&order, 7);
    }
    app.await("onOrder 7 1 ok");
    // The reaction refers to the local `applicationLock`, so the API has to be gone before the
    // lock is.
    api.reset();
}

// The promise is on docs/threads.md, "Reconnects".
TEST_F(Orders, ALostConnectionEndsEachOrderOnceAndANewLoginTradesAgain) {
    const kvi::COrdinaryOrder order = purchase();
    hold("createCommand");
    api->order(&order, 1);
    api->order(&order, 2);
    takeCall("createCommand");
    takeCall("createCommand").hangUp();
    EXPECT_THAT(app.takeThrough("onConnected true"),
                ElementsAre(StartsWith("onOrder 1 2147483647 300000"), StartsWith("onOrder 2 2147483647 300000"),
                            HasSubstr("\"isNetError\": true"), "onConnected true"));

    // Lifts the hold, so that commands are answered again. The next order gets id 1 because the
    // two lost ones never became commands.
    script("createCommand", nullptr);
    EXPECT_THAT(logIn(), ElementsAre("onUserLogin demo demo-password 1 ok"));
    api->order(&order, 3);
    EXPECT_EQ(app.await("onOrder"), "onOrder 3 1 ok");
}

// A check refuses before `order` returns, with no command id; the want of a connection is found on the network thread,
// like any failed call, and has no command id from the server either.
TEST_F(Orders, ACheckRefusesAtOnceAndTheWantOfAConnectionLater) {
    const kvi::COrdinaryOrder unpriced = purchase(0);
    api->order(&unpriced, 1);
    const std::vector<Report> refused = app.takeAll();
    ASSERT_THAT(refused, ElementsAre("onOrder 1 -1 " + kBadPrice));
    EXPECT_EQ(refused[0].thread, std::this_thread::get_id());

    server->dropConnections();
    app.await("onConnected false");
    const kvi::COrdinaryOrder order = purchase();
    api->order(&order, 2);
    // The same failure takes two shapes: `onOrder` wraps the document with code 200000 in a 300000
    // error, while `onUserLogin` reports 200000 itself. The login's answer also marks where
    // collecting stops.
    api->userLogin(TradingDesk::kUser, TradingDesk::kPassword, 3);
    const std::vector<Report> failed = app.takeThrough("onUserLogin");
    ASSERT_THAT(failed, ElementsAre(R"(onOrder 2 2147483647 300000 {"ErrorID": 200000, "ErrorMsg": "未建立连接"})",
                                    "onUserLogin demo demo-password 3 200000 未建立连接"));
    EXPECT_NE(failed[0].thread, std::this_thread::get_id());
    EXPECT_NE(failed[1].thread, std::this_thread::get_id());
}

// The trader id follows from the trade type of the pushed command: 8 and 4 are sent as they are,
// 32 and 4096 become 66047. A command that was not pushed is refused without asking the server.
TEST_F(Orders, CancelNamesTheTraderOfAKnownCommand) {
    api->cancel(5, 1);
    EXPECT_THAT(app.takeAll(), ElementsAre("onCancel 1 300000 撤单失败，当前用户无法撤销该指令"));

    replyTo("updateCommandStatus", doc());
    for (const auto& [tradeType, traderId] : {std::pair{8, 8}, {4, 4}, {32, 66047}, {4096, 66047}}) {
        pushData(makeCommand(5, kvi::COMMAND_FINISHED, tradeType));
        // Lets the push be taken in first; a cancel sent sooner could still use the trade type of
        // the round before.
        settle();
        api->cancel(5, 2);
        EXPECT_THAT(settle(), ElementsAre("onCancel 2 ok"));
        EXPECT_EQ(takeCall("updateCommandStatus").param(),
                  doc({{"id", 5}, {"status", 5}, {"user", "demo"}, {"traderId", traderId}}));
    }
    // The command is already finished, yet the cancel is sent on, and the server's refusal becomes
    // the answer.
    replyTo("updateCommandStatus", standin::refusal(3, "too late"));
    api->cancel(5, 3);
    EXPECT_THAT(settle(), ElementsAre("onCancel 3 3 too late"));
}

// The exchange's number is known only from the order detail, so that is awaited first. The third
// cancel withdraws the order, which brings one more detail but no new command status, and the
// fourth finds nothing left to withdraw.
TEST_F(Orders, CancelOrderWithdrawsOneExchangeOrder) {
    const kvi::COrdinaryOrder order = purchase(9);
    api->order(&order, 7);
    const auto placed = app.await("onRtnOrderDetail").as<kvi::COrderDetail>();

    api->cancelOrder("9999", placed.m_strOrderSysID, "SH", "600000", 1);
    api->cancelOrder("2001", nullptr, "SH", "600000", 2);
    api->cancelOrder("2001", placed.m_strOrderSysID, "SH", "600000", 3);
    api->cancelOrder("2001", placed.m_strOrderSysID, "SH", "600000", 4);
    EXPECT_THAT(settle(),
                ElementsAre("onCancelOrder 1 " + kNoAccount, "onCancelOrder 2 " + kInvalid, "onCancelOrder 3 ok",
                            "onRtnOrderDetail data", "onCancelOrder 4 300000 没有可撤的委托"));
}

} // namespace
} // namespace support
