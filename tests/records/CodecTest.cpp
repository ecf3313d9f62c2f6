/*
 * Checks how records are filled from BSON documents and when two records are equal. Most tests
 * pass a document and a prepared record to filled(), which returns a filled copy, so members that
 * were left alone can be told from members that were overwritten. The Equality tests fix what
 * equals() compares, including the cases where a record does not even equal itself.
 */
#include "records/RecordTest.h"

#include <limits>

namespace pqservice {
namespace {

using support::array;
using support::doc;
using testing::ElementsAre;
using testing::IsNull;
using testing::NotNull;
using testing::Pair;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Codec = RecordTest;

TEST_F(Codec, ScalarsConvertLeniently) {
    constexpr int kSmallest = std::numeric_limits<int>::min();
    constexpr long long kSmallestLong = std::numeric_limits<long long>::min();
    // Only a real boolean can give true, and it counts as 0 for numbers. A long keeps its low 32
    // bits as an int, so 2^32 + 5 becomes 5. Doubles are cut towards zero, and those out of range
    // or NaN give the smallest integer. Text is not parsed: "12" gives 0.
    const struct {
        support::Value element;
        bool asBool;
        int asInt;
        long long asLong;
        double asDouble;
        std::string asText;
    } cases[] = {
        {true, true, 0, 0, 0.0, "kept"},
        {1, false, 1, 1, 1.0, "kept"},
        {-7, false, -7, -7, -7.0, "kept"},
        {(1LL << 32) + 5, false, 5, (1LL << 32) + 5, 4294967301.0, "kept"},
        {-2.9, false, -2, -2, -2.9, "kept"},
        {1e300, false, kSmallest, kSmallestLong, 1e300, "kept"},
        {kNaN, false, kSmallest, kSmallestLong, kNaN, "kept"},
        {"12", false, 0, 0, 0.0, "12"},
        {nullptr, false, 0, 0, 0.0, "kept"},
    };
    // The starting values are ones that a wrong type does not produce. A number or flag is
    // therefore seen to be overwritten even by a null, while the string changes only for text.
    COrderCommand before;
    before.m_bServerRun = true;
    before.m_eStatus = EOrderCommandStatus{77};
    before.m_dDeltNum = 77;
    before.m_strMsg = "kept";
    CO32TradingData tradingBefore;
    tradingBefore.m_nPosition = 77;
    for (const auto& [value, asBool, asInt, asLong, asDouble, asText] : cases) {
        const bson::BSONObj object = doc({{"m_bServerRun", value},
                                          {"m_nID", value},
                                          {"m_eStatus", value},
                                          {"m_dDeltNum", value},
                                          {"m_strMsg", value},
                                          {"m_nPosition", value}});
        SCOPED_TRACE(object.toString());
        const COrderCommand command = filled(object, before);
        EXPECT_EQ(command.m_bServerRun, asBool);
        EXPECT_EQ(command.m_nID, asInt);
        EXPECT_EQ(static_cast<int>(command.m_eStatus), asInt);
        // NaN differs from itself, so a plain comparison would fail in that row.
        EXPECT_THAT(command.m_dDeltNum, testing::NanSensitiveDoubleEq(asDouble));
        EXPECT_EQ(command.m_strMsg, asText);
        EXPECT_EQ(filled(object, tradingBefore).m_nPosition, asLong);
    }
}

TEST_F(Codec, TheAbsentElementChangesNothing) {
    COrderCommand command;
    for (const FieldInfo& field : command.getTypeInfo().m_vFieldList) {
        // {} is an element that is not there at all. It differs from a null element, which sets
        // numbers to 0 in the test above.
        field.m_parser->read(command, {});
    }
    EXPECT_EQ(command.toBson(), COrderCommand().toBson());
}

TEST_F(Codec, APointerGetsANewRecordOfItsDeclaredClass) {
    CCodeOrderParam before;
    before.m_account = std::make_shared<CAccountInfo>();
    before.m_account->m_strAccountID = "old";

    // An array is no object, so the pointer itself stays. An object, even an empty one, brings a
    // new record that takes nothing over from "old". The 999 is ignored because the member's
    // declared class decides, and key "6" is the account number.
    EXPECT_EQ(filled(doc({{"m_account", array()}}), before).m_account, before.m_account);
    EXPECT_EQ(filled(doc({{"m_account", doc()}}), before).m_account->m_strAccountID, "");
    EXPECT_EQ(filled(doc({{"m_account", doc({{"_t", 999}, {"6", "new"}})}}), before).m_account->m_strAccountID, "new");
    // The copy shared this account with before, so filling it in place would have changed it here
    // too.
    EXPECT_EQ(before.m_account->m_strAccountID, "old");
}

TEST_F(Codec, ARecordHeldByValueIsFilledInPlace) {
    CCodeOrderParam before;
    before.m_stock.m_strMarket = "SH";
    // The market was there already and stays, because the document names only the code.
    EXPECT_EQ(filled(doc({{"m_stock", doc({{"m_strCode", "1"}})}}), before).m_stock.keyString(), "SH____1");
    EXPECT_EQ(filled(doc({{"m_stock", array({"SZ"})}}), before).m_stock.keyString(), "SH____");
}

TEST_F(Codec, ARawObjectOutlivesTheBytesItCameFrom) {
    const auto command = filled<COrderCommand>(doc({{"m_hedgeParam", doc({{"legs", 2}})}}));
    // The document was a temporary and is gone by now, so the member needs bytes of its own.
    EXPECT_TRUE(command.m_hedgeParam.isOwned());
    EXPECT_EQ(filled(doc({{"m_hedgeParam", array({1})}}), command).m_hedgeParam, doc({{"legs", 2}}));
}

TEST_F(Codec, AVectorIsResizedAndReadOverItsEntries) {
    COrderCommand before;
    before.m_vUsers = {"a", "b", "c"};
    // The vector shrinks to the two entries of the array. "x" replaces "a", but 5 is no text and
    // leaves "b" in place.
    EXPECT_THAT(filled(doc({{"m_vUsers", array({"x", 5})}}), before).m_vUsers, ElementsAre("x", "b"));
    EXPECT_THAT(filled(doc({{"m_vUsers", doc({{"0", "x"}})}}), before).m_vUsers, ElementsAre("a", "b", "c"));
}

TEST_F(Codec, AMapKeepsTheFirstValueOfAKey) {
    COrderCommand before;
    before.m_weights = {{"old", 9}};
    const bson::BSONObj object = doc({{"m_weights", array({0, 3, "a", 1, 5, 2, "old", 4, "dangling"})}});
    // Keys and values take turns. The keys 0 and 5 are no text and both read as "", so 3 stays and
    // 2 is dropped. "old" keeps its 9, and "dangling" has no value to go with.
    EXPECT_THAT(filled(object, before).m_weights, ElementsAre(Pair("", 3), Pair("a", 1), Pair("old", 9)));
}

TEST_F(Codec, AVectorOfAnyRecordsStoresNullForAnUnknownClassAndFailsOnANonObject) {
    const bson::BSONObj known = doc({{"_t", 501}});
    // An array passes for an object but names no class, so it gives null like the unknown 999.
    EXPECT_THAT(filled<OrderResp>(doc({{"value", array({known, doc({{"_t", 999}}), array()})}})).value,
                ElementsAre(NotNull(), IsNull(), IsNull()));

    OrderResp response;
    EXPECT_THAT(
        [&] {
            fromBson(response, doc({{"value", array({known, "text", known})}}));
        },
        throwsAssertion(bson::assertion::kExpectedObject));
    // The vector already had its three places when the second entry threw. The first is filled and
    // the third was never reached.
    EXPECT_THAT(response.value, ElementsAre(NotNull(), IsNull(), IsNull()));
}

using Equality = RecordTest;

TEST_F(Equality, NeedsTheSameClass) {
    const QueryOrderResp base;
    const SMTQueryOrderResp derived;
    EXPECT_TRUE(base.equals(&base));
    EXPECT_FALSE(base.equals(&derived));
    EXPECT_FALSE(base.equals(nullptr));
}

TEST_F(Equality, ComparesPointersByIdentityAndHeldRecordsByValue) {
    CCodeOrderParam param;
    param.m_account = std::make_shared<CAccountInfo>();
    param.m_stock.m_strCode = "600000";
    // The clone points to the same account, which is why it is equal. A new account with the same
    // contents is not, as the next check shows.
    EXPECT_TRUE(param.equals(param.clone().get()));

    CCodeOrderParam other = param;
    other.m_account = std::make_shared<CAccountInfo>();
    EXPECT_FALSE(param.equals(&other));

    other = param;
    other.m_stock.m_strCode = "600001";
    EXPECT_FALSE(param.equals(&other));
}

TEST_F(Equality, NeverHoldsWithAFilledContainerOrNaN) {
    for (const bson::BSONObj& object :
         {doc({{"m_vUsers", array({"a"})}}), doc({{"m_weights", array({"a", 1})}}), doc({{"m_dDeltNum", kNaN}})}) {
        const auto command = filled<COrderCommand>(object);
        // The record is compared with itself, so false from equals() does not prove that anything
        // changed.
        EXPECT_FALSE(command.equals(&command)) << object.toString();
    }
}

} // namespace
} // namespace pqservice
