/*
 * Fixes the two written forms of a record and how they are read back. toBson() writes every member
 * under its name, while compact() writes numbers for names and leaves out most defaults. In a
 * derived record each class numbers its members from 0, so the reader must find out where the
 * inherited part begins. The Reader tests feed it odd keys and odd orders to show what it takes
 * and what it passes over.
 */
#include "records/RecordTest.h"

namespace pqservice {
namespace {

using support::array;
using support::doc;
using support::fromHex;

// Only four members are set. The named form below therefore shows the defaults of the others, and
// the compact form shows which ones are left out.
CAccountInfo stockAccount() {
    CAccountInfo account;
    account.m_nBrokerType = 2;
    account.m_strBrokerID = "88";
    account.m_nAccountType = 49;
    account.m_strAccountID = "1001";
    return account;
}

using WireFormat = RecordTest;

TEST_F(WireFormat, AnAccountByName) {
    // The class number goes under "_typeId" here and under "_t" in the compact form. Members that
    // were never set appear as well, such as m_iStatus with its default of 1.
    EXPECT_EQ(stockAccount().toBson(), doc({{"_typeId", 504},
                                            {"m_nBrokerType", 2},
                                            {"m_nPlatformID", 0},
                                            {"m_strApiType", "CTP"},
                                            {"m_strBrokerID", "88"},
                                            {"m_strBrokerName", ""},
                                            {"m_nAccountType", 49},
                                            {"m_strAccountID", "1001"},
                                            {"m_strPassword", ""},
                                            {"m_strAccountName", ""},
                                            {"m_strSubAccount", ""},
                                            {"m_strBankNo", ""},
                                            {"m_strSHAccount", ""},
                                            {"m_strSZAccount", ""},
                                            {"m_addresses", array()},
                                            {"m_iStatus", 1}}));
}

TEST_F(WireFormat, AnOrderCommandWithItsParameterAndAccount) {
    CCodeOrderParam param;
    param.m_account = std::make_shared<CAccountInfo>(stockAccount());
    param.m_eOperationType = EOperationType{18};
    param.m_stock.m_strMarket = "SH";
    param.m_stock.m_strCode = "600000";
    param.m_ePriceType = EPriceType{11};
    param.m_dFixPrice = 10.5;
    param.m_nNum = 100;
    COrderCommand command;
    command.m_nWorkFlowID = 3;
    command.m_stockParams = {param};
    command.m_weights = {{"k", 1}};
    command.m_bServerRun = true;

    // Each element is a type byte, a key ending in a zero byte and a value, with the low byte
    // first: 10 3400 03000000 is the int 3 under "4". Lengths count everything inside them. The
    // parameter takes 8a (138) bytes, and the array around it 92 (146): 4 for its length, 3 for
    // type and key, 1 for the end. A new member changes all the lengths around it.
    const std::string bytes = fromHex("cf000000 10 5f7400 17020000"         // {"_t": 535
                                      "10 3000 01000000"                    //  "0": 1, a default, but the first member
                                      "10 3400 03000000"                    //  "4": 3
                                      "04 313400 92000000"                  //  "14": [
                                      "03 3000 8a000000 10 5f7400 14020000" //    {"_t": 532
                                      "03 3000 31000000 10 5f7400 f8010000" //     "0": {"_t": 504
                                      "10 3000 02000000"                    //           "0": 2
                                      "02 3300 03000000 383800"             //           "3": "88"
                                      "10 3500 31000000"                    //           "5": 49
                                      "02 3600 05000000 3130303100 00"      //           "6": "1001"}
                                      "10 3200 12000000"                    //     "2": 18
                                      "03 3500 25000000 10 5f7400 f5010000" //     "5": {"_t": 501
                                      "02 3000 03000000 534800"             //           "0": "SH"
                                      "02 3200 07000000 36303030303000 00"  //           "2": "600000"}
                                      "10 3600 0b000000"                    //     "6": 11
                                      "01 3700 0000000000002540"            //     "7": 10.5
                                      "10 313200 64000000 00 00"            //     "12": 100}]
                                      "04 313800 15000000"                  //  "18": [
                                      "02 3000 02000000 6b00"               //    "k"
                                      "10 3100 01000000 00"                 //    1]
                                      "08 323000 01 00");                   //  "20": true}
    EXPECT_EQ(compact(command).bytes(), bytes);
    // create() picks the class from "_t". The comparison uses the named form because that one
    // shows every member, so a default that was not restored would be noticed too.
    EXPECT_EQ(create(bson::BSONObj(bytes.data()))->toBson(), command.toBson());
}

// The writer puts a second "_t" where a reader would otherwise take inherited members for the record's own.
TEST_F(WireFormat, ADerivedRecordMarksInheritedMembersThatWouldPassForItsOwn) {
    // m_dPreDeposit is the class's own member 0, and m_dBalance is member 8 of the class it
    // inherits from. The keys 0 and 8 rise as they would within one class, so a "_t" with the
    // number of the inherited class goes between them.
    CFtAccountDetail detail;
    detail.m_dPreDeposit = 1.0;
    detail.m_dBalance = 2.0;

    const std::string bytes = fromHex("2b000000 10 5f7400 be1b0000"   // {"_t": 7102
                                      "01 3000 000000000000f03f"      //  "0": 1.0
                                      "10 5f7400 1f020000"            //  "_t": 543
                                      "01 3800 0000000000000040 00"); //  "8": 2.0}
    EXPECT_EQ(compact(detail).bytes(), bytes);
    const auto readBack = filled<CFtAccountDetail>(bson::BSONObj(bytes.data()));
    EXPECT_EQ(readBack.m_dBalance, 2.0);
    // This member is the class's own number 8. Without the mark, the 2.0 would have ended up here.
    EXPECT_EQ(readBack.m_dExchangeMargin, kUnsetDouble);
}

TEST_F(WireFormat, ADerivedRecordHasNoMarkWhereTheKeysTellThePartsApart) {
    CFtAccountDetail detail;
    detail.m_dPreDeposit = 1.0;
    // No inherited member is off its default, so nothing of that part is written and there is
    // nothing to mark.
    EXPECT_EQ(compact(detail), doc({{"_t", 7102}, {"0", 1.0}}));

    detail.m_dExchangeMargin = 3.0;
    detail.m_dBalance = 2.0;
    detail.m_dAvailable = 4.0;
    // The own 8 is followed by the inherited 8. A key that does not rise already shows where the
    // inherited part begins, and the 9 after it belongs to the same part.
    EXPECT_EQ(compact(detail), doc({{"_t", 7102}, {"0", 1.0}, {"8", 3.0}, {"8", 2.0}, {"9", 4.0}}));

    // This class has no members of its own.
    EXPECT_EQ(compact(SMTQueryOrderResp()), doc({{"_t", 585}, {"0", false}}));
}

TEST_F(WireFormat, TheCompactFormLeavesOutDefaultsButNeverTheFirstMember) {
    CAccountDetail detail;
    // 0.00001 is so close to the default that it is left out, while 0.00002 is written under "7".
    // The account is the first member and appears as an empty document although none was set. Only
    // toBson() keeps the tiny value.
    detail.m_dNav = 0.00001;
    detail.m_dPreBalance = 0.00002;
    EXPECT_EQ(compact(detail), doc({{"_t", 543}, {"0", doc()}, {"7", 0.00002}}));
    EXPECT_EQ(detail.toBson()["m_dNav"].numberDouble(), 0.00001);
}

using Reader = RecordTest;

TEST_F(Reader, TakesOddCompactKeysByTheirLeadingNumber) {
    // A key counts as the number it starts with: "1x" is 1, " +3" is 3, and "name" is 0 and so
    // lands in the market. 4 and -5 match none of the four members and are dropped. 4294967297 is
    // 2^32 + 1 and must not wrap round to 1.
    const struct {
        bson::BSONObj object;
        std::string members; // market, product, code, name
    } cases[] = {
        {doc({{"_t", 501}, {"1x", "a"}, {" +3", "b"}}), ",a,,b"},
        {doc({{"_t", 501}, {"name", "a"}, {"4", "b"}}), "a,,,"},
        {doc({{"_t", 501}, {"-5", "a"}}), ",,,"},
        {doc({{"_t", 501}, {"0", "a"}, {"_t", 0}, {"1", "b"}}), "a,,,"},
        {doc({{"_t", 501}, {"2", "a"}, {"1", "b"}, {"3", "c"}}), ",,a,"},
        {doc({{"_t", 501}, {"4294967297", "a"}}), ",,,"},
        {doc({{"_t", 501}, {"_t", 0}, {std::string(40, '9'), "a"}, {"-" + std::string(40, '9'), "b"}}), ",,,"},
    };
    // Some rows end the record's own part early. A second "_t" does it, and so does a key that
    // falls: once "1" has followed "2", the "3" is passed over as well.
    for (const auto& [object, members] : cases) {
        const auto stock = filled<CStockInfo>(object);
        EXPECT_EQ(stock.m_strMarket + "," + stock.m_strProduct + "," + stock.m_strCode + "," + stock.m_strName, members)
            << object.toString();
    }
}

TEST_F(Reader, TakesNamesInAnyOrderAndKeepsWhatIsAbsent) {
    // The name is in none of the documents, so it shows that absent members keep their value.
    CStockInfo before;
    before.m_strName = "kept";
    // The class number is not checked in the named form, and a "_t" behind the first name does not
    // switch to the compact one. When a name comes twice the last value wins, so "1" replaces "0".
    // Names must match in case, so "m_strProducT" is a stranger.
    for (const bson::BSONObj& object : {
             doc({{"_typeId", 999}, {"m_strMarket", "SH"}, {"m_strCode", "1"}}),
             doc({{"m_strMarket", "SH"}, {"stranger", 1}, {"_t", 501}, {"m_strCode", "1"}}),
             doc({{"m_strCode", "0"}, {"m_strMarket", "SH"}, {"m_strCode", "1"}}),
             doc({{"m_strMarket", "SH"}, {"m_strProducT", "no member"}, {"m_strCode", "1"}}),
         }) {
        // There is no "1" in the result because the product is still empty, which is its default.
        EXPECT_EQ(compact(filled(object, before)), doc({{"_t", 501}, {"0", "SH"}, {"2", "1"}, {"3", "kept"}}));
    }
    EXPECT_TRUE(filled(doc(), before).equals(&before));
}

} // namespace
} // namespace pqservice
