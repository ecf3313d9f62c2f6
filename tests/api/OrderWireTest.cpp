// The stand-in reads orders with the library's own codecs, so it would agree with any mistake. The documents here are
// written out by hand instead, key by key, from the members' positions and defaults.

#include "api/ApiFixture.h"
#include "utils/MachineInfo.h"

#include <climits>
#include <ctime>

namespace support {
namespace {

// Far more than the 60 seconds `timeAt` allows, so a time from one clock cannot pass for the
// other's.
constexpr int kServerClockAhead = 5000;

// The `proxy` reply is scripted before `start` because it supplies the server's time and the tag
// that commands later carry under 23. `createCommand` is held so that a test can inspect the
// request before anything follows from an answer.
struct OrderWire : ApiTest {
    OrderWire() {
        const int serverTime = static_cast<int>(std::time(nullptr)) + kServerClockAhead;
        replyTo("proxy", doc({{"result", 0}, {"currenttime", serverTime}, {"sessionTag", "tag"}}));
        hold("createCommand");
        start();
        logIn();
    }

    // The order is taken by value, so what `order` writes back stays out of the caller's copy.
    // `getOwned` copies the bytes, since an embedded object merely points into its parent
    // document, which goes away with the temporary call.
    bson::BSONObj commandFor(auto order) {
        api->order(&order, 7);
        return takeCall("createCommand").param()["cmd"].embeddedObject().getOwned();
    }

    /// A time that the library read from a clock, after checking that it is that clock's.
    static int timeAt(const bson::BSONObj& document, std::string_view path, int clockAhead = 0) {
        // A missing field reads as 0 and fails the check below. The exact second cannot be
        // foretold, so callers build their expected document from the time returned, and distances
        // such as 1800 are still compared exactly.
        const int time = document.getFieldDotted(path).numberInt();
        EXPECT_NEAR(time, std::time(nullptr) + clockAhead, 60) << path;
        return time;
    }

    // The broker type, the 7, `B1` and the id come back in the text key under 18, as in
    // `2____7____B1____2147483647____2001____`.
    static bson::BSONObj account(int brokerType, const char* id) {
        return doc({{"_t", 504}, {"0", brokerType}, {"1", 7}, {"3", "B1"}, {"6", id}});
    }
};

// clang-format off

TEST_F(OrderWire, OrdinaryOrder) {
    kvi::COrdinaryOrder order = purchase(10.5);
    setText(order.m_strMarket, "sh");
    order.m_dSuperPrice = 0.02;
    order.m_dOccurBalance = 99; // for repayments only
    api->order(&order, 7);

    const Call call = takeCall("createCommand");
    // An ordinary order takes its times from the local clock: it starts now under 21 and ends 1800
    // seconds later under 22, while the command itself runs for 25200.
    const int now = timeAt(call.param(), "cmd.5");
    const auto param = doc({
        {"_t", 532},
        {"0", account(2, "2001")},
        {"1", 49},                  // speculation
        {"2", 18},                  // buy
        {"5", doc({{"_t", 501}, {"0", "SH"}, {"2", "600000"}, {"3", "600000"}})},
        {"6", 11}, {"7", 10.5},     // fixed price
        {"12", 100},                // quantity
        {"16", 0.02},               // price offset
        {"21", now}, {"22", now + 1800},
        {"25", "demo"}});
    // BSON documents are compared field by field in order, so the keys must stand here as they are
    // sent, and a key not listed asserts that the field is left out.
    const auto command = doc({
        {"_t", 535},
        {"0", 1},                   // stock trading
        {"3", 11}, {"4", 21},       // product, work flow
        {"5", now}, {"6", now + 25200}, {"7", now},
        {"9", -1},                  // with risk control
        {"12", array({"demo", "demo"})},
        {"14", array({param})},
        {"18", array({"2____7____B1____2147483647____2001____", 1})},
        {"19", "20260105"}, {"21", "0"}, {"23", "tag"}});
    EXPECT_EQ(call.method, "future_trade");
    EXPECT_EQ(call.compression, 2);
    EXPECT_EQ(call.envelope, doc({
        {"function", "createCommand"}, {"param", doc({{"cmd", command}})},
        {"user", "demo"}, {"client_id", 6}, {"mac", utils::getMacAddress()}}));
}

// A rate of 0.125 gives a band 0.25 wide, so the offset of 0.5 is cut to 0.25. The product `cu`
// under 1 comes from the letters of `cu2603`; the stock orders, whose codes are all digits, have
// no such key.
TEST_F(OrderWire, AlgorithmicOrder) {
    kvi::CAlgorithmOrder order;
    setText(order.m_strAccountID, "1001");
    setText(order.m_strMarket, "shfe");
    setText(order.m_strInstrument, "cu2603");
    order.m_ePriceType = kvi::PRICE_FIXED;
    order.m_dPrice = 71000;
    order.m_dSuperPrice = 0.5;
    order.m_nSuperPriceStart = 2;
    order.m_dPriceRangeRate = 0.125;
    order.m_nVolume = 40;
    order.m_dSingleVolumeRate = 0.3;
    order.m_nSingleNumMin = 3;
    order.m_nSingleNumMax = 9;
    order.m_nLastVolumeMin = 4;
    order.m_dPlaceOrderInterval = 0.5;
    order.m_dWithdrawOrderInterval = 6;
    order.m_nMaxOrderCount = 50;
    order.m_eOperationType = kvi::OPERATION_OPEN_SHORT;
    order.m_eSingleVolumeType = 12;
    order.m_nHedgeFlag = kvi::HEDGE_FLAG_HEDGE;
    order.m_eOverFreqOrderMode = 1;

    const bson::BSONObj sent = commandFor(order);
    const int now = timeAt(sent, "5");
    // Here the order's start comes from the server's clock while the command keeps the local one,
    // so the two times are read separately.
    const int serverNow = timeAt(sent, "14.0.21", kServerClockAhead);
    const auto param = doc({
        {"_t", 532},
        {"0", account(1, "1001")},
        {"1", 51}, {"2", 3}, {"3", 1},              // hedge, open short, algorithmic
        {"5", doc({{"_t", 501}, {"0", "SHFE"}, {"1", "cu"}, {"2", "cu2603"}})},
        {"6", 11}, {"7", 71000.0},
        {"8", 0.5}, {"9", 6.0},                     // intervals
        {"10", 50}, {"11", INT_MAX},                // most orders, most withdrawals
        {"12", 40},
        {"14", -0.125}, {"15", 0.125}, {"16", 0.25},// the band, and the offset clamped to its width
        {"17", 12}, {"18", 0.3}, {"19", 3}, {"20", 9},
        {"21", serverNow}, {"22", serverNow + 1800},
        {"23", 2}, {"24", 4}, {"25", "demo"},
        {"38", 11}, {"39", 11},                     // the price type again, at first and for what is left over
        {"50", 1}});
    EXPECT_EQ(sent, doc({
        {"_t", 535}, {"0", 2}, {"3", 11}, {"4", 21}, {"5", now}, {"6", now + 25200}, {"9", -1},
        {"12", array({"demo", "demo"})},
        {"14", array({param})},
        {"16", 1},                                  // futures speculation
        {"18", array({"1____7____B1____2147483647____1001____", 1})},
        {"19", "20260105"}, {"21", "1"}, {"23", "tag"}}));
}

TEST_F(OrderWire, GroupOrder) {
    kvi::CGroupOrder order;
    setText(order.m_orderParam.m_strAccountID, "2001");
    order.m_orderParam.m_eOperationType = kvi::OPERATION_SELL;
    order.m_orderParam.m_dPrice = 12; // not used
    // A start set by the caller is sent unchanged and the end lies 25200 seconds after it, at
    // 26200. The algorithmic order above sets none and ends after 1800.
    order.m_orderParam.m_nValidTimeStart = 1000;
    order.m_nOrderNum = 2;
    setText(order.m_strMarketList[0], "sh");
    setText(order.m_strMarketList[1], "SZ");
    setText(order.m_strInstrumentList[0], "600000");
    setText(order.m_strInstrumentList[1], "000001");
    order.m_nVolumeList[0] = 100;
    order.m_nVolumeList[1] = 200;

    const bson::BSONObj sent = commandFor(order);
    const int now = timeAt(sent, "5");
    // Market, code and volume belong to the entry; the rest is repeated from the shared
    // parameters. The rate was not set, so the band runs from -1 to 1, and the unset price type
    // goes out as 14 under 38 and 39 with no key 6.
    const auto entry = [](const char* market, const char* code, int volume) {
        return doc({
            {"_t", 532}, {"0", account(2, "2001")}, {"1", 49}, {"2", 19}, {"3", 1},
            {"5", doc({{"_t", 501}, {"0", market}, {"2", code}})},
            {"11", INT_MAX}, {"12", volume}, {"14", -1.0}, {"15", 1.0},
            {"21", 1000}, {"22", 1000 + 25200}, {"25", "demo"}, {"38", 14}, {"39", 14}});
    };
    EXPECT_EQ(sent, doc({
        {"_t", 535}, {"0", 4}, {"1", 1}, {"3", 11}, {"4", 21}, {"5", now}, {"6", now + 25200}, {"9", -1},
        {"12", array({"demo", "demo"})},
        {"14", array({entry("SH", "600000", 100), entry("SZ", "000001", 200)})},
        {"18", array({"2____7____B1____2147483647____2001____", 1})},
        {"19", "20260105"}, {"21", "1"}, {"23", "tag"}}));
}

TEST_F(OrderWire, DirectRepayment) {
    kvi::COrdinaryOrder order = purchase();
    setText(order.m_strAccountID, "3001");
    order.m_eOperationType = kvi::OPERATION_REPAY_DIRECTLY;
    order.m_dOccurBalance = 5000;
    api->order(&order, 7);
    // The repayment is sent after the command is answered, so this reply has to come before
    // `order` can be taken.
    takeCall("createCommand").reply(doc({{"id", 12}}));

    const Call call = takeCall("order");
    const double now = timeAt(call.param(), "req.14");
    const auto tag = doc({
        {"_t", 538}, {"0", "demo"}, {"2", 11}, {"6", 8}, {"7", "20260105"}, {"10", "tag"}, {"11", 7}, {"13", 0}});
    EXPECT_EQ(call.compression, 2);
    EXPECT_EQ(call.param(), doc({{"req", doc({
        {"_t", 539},
        {"0", account(3, "3001")},
        {"1", doc({{"_t", 537}, {"0", INT_MAX}})},
        {"5", 25}, {"8", 49}, {"9", 49},            // repay, sell, close
        {"13", 30.0}, {"14", now},
        {"18", tag},
        {"24", 54}, {"27", 5000.0}})}}));           // financing, the amount
}

// For account 1001 the number is padded on the left to seven characters; for 2001 it goes out as
// given. Exchange and code keep their lower case, whereas the market of an order is upper-cased.
TEST_F(OrderWire, CancelOfAnExchangeOrder) {
    const auto request = [](const bson::BSONObj& owner, const char* number) {
        const auto tag = doc({{"_t", 537}, {"0", INT_MAX}, {"4", number}});
        return doc({{"req", doc({{"_t", 539}, {"0", owner}, {"1", tag}, {"2", "ex"}, {"4", "code"}})}});
    };
    api->cancelOrder("1001", "42", "ex", "code", 1);
    api->cancelOrder("2001", "42", "ex", "code", 2);
    EXPECT_EQ(takeCall("cancel").param(), request(account(1, "1001"), "     42"));
    EXPECT_EQ(takeCall("cancel").param(), request(account(2, "2001"), "42"));
}

// clang-format on

TEST_F(OrderWire, TypesFollowTheAccountAndTheOperation) {
    // `numberInt` gives 0 for an absent field, which lets the table state a field that is left out
    // as a number.
    constexpr int kLeftOut = 0;
    const struct {
        const char* account;
        int operation;
        int tradeType;
        int hedgeType;
        int entrustType;
    } cases[] = {
        {"1001", 0, 2, kLeftOut, kLeftOut}, {"6001", 32, 32, kLeftOut, kLeftOut}, {"3001", 20, 8, kLeftOut, 54},
        {"3001", 24, 8, kLeftOut, 54},      {"3001", 18, 8, kLeftOut, 55},        {"2001", 1004, 4096, 1, kLeftOut},
        {"1001", 1005, 4096, 1, kLeftOut},
    };
    // The market passes for each account in the table, so one loop serves them all. The operation
    // can outweigh the account: 1001 gives trade type 2 with operation 0 but 4096 with 1005.
    for (const auto& [accountId, operation, tradeType, hedgeType, entrustType] : cases) {
        kvi::COrdinaryOrder order = purchase();
        setText(order.m_strAccountID, accountId);
        setText(order.m_strMarket, "ELSEWHERE");
        order.m_eOperationType = operation;
        const bson::BSONObj sent = commandFor(order);
        EXPECT_EQ(std::tuple(sent["0"].numberInt(), sent["1"].numberInt(), sent.getFieldDotted("14.0.30").numberInt()),
                  std::tuple(tradeType, hedgeType, entrustType))
            << accountId << " " << operation;
    }
}

// The library checks no quantity. One never set is the record's default, which the compact form leaves out, and the
// server reads as 2147483647.
TEST_F(OrderWire, AQuantityGoesOutAsItStandsForTheServerToJudge) {
    for (const int volume : {INT_MAX, 0, -5}) {
        kvi::COrdinaryOrder order = purchase();
        order.m_nVolume = volume;
        kvi::CAlgorithmOrder algorithmic;
        setText(algorithmic.m_strAccountID, "2001");
        algorithmic.m_nVolume = volume;
        for (const bson::BSONObj& sent : {commandFor(order), commandFor(algorithmic)}) {
            const bson::BSONElement quantity = sent.getFieldDotted("14.0.12");
            // `eoo` tells a missing field from a quantity of 0, which `numberInt` alone cannot.
            // INT_MAX must be missing, while 0 and -5 must be present.
            EXPECT_EQ(quantity.eoo() ? INT_MAX : quantity.numberInt(), volume);
            EXPECT_EQ(quantity.eoo(), volume == INT_MAX) << volume;
        }
    }
}

// With 32 characters the names fill their fields and leave no terminator, so reading them as C
// strings would run on into the next member. Checking the text right after the instrument catches
// the same overrun in the log.
TEST_F(OrderWire, AFieldWithoutATerminatorEndsAtItsWidth) {
    kvi::COrdinaryOrder order = purchase();
    setText(order.m_strMarket, std::string(32, 'M'));
    setText(order.m_strInstrument, std::string(32, 'I'));
    const bson::BSONObj sent = commandFor(order);
    EXPECT_EQ(sent.getFieldDotted("14.0.5.0").string(), std::string(32, 'M'));
    EXPECT_EQ(sent.getFieldDotted("14.0.5.2").string(), std::string(32, 'I'));
    EXPECT_THAT(log(std::string(32, 'I')), testing::HasSubstr("instrument: " + std::string(32, 'I') + ", priceType"));
}

// The 25200 seconds added to a given start would pass INT_MAX and, if the sum wrapped, turn the
// end negative. The start is one below INT_MAX because that value itself stands for a field never
// set.
TEST_F(OrderWire, ALateStartDoesNotOverflowTheEnd) {
    kvi::CAlgorithmOrder order;
    setText(order.m_strAccountID, "2001");
    order.m_nValidTimeStart = INT_MAX - 1;
    EXPECT_GE(commandFor(order).getFieldDotted("14.0.22").numberInt(), 0);
}

} // namespace
} // namespace support
