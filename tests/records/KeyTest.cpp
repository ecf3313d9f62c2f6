/*
 * Fixes the exact text of keyString(), which joins the key members of a record with four
 * underscores. Empty parts keep their separators, and nested records put in their own keys. The
 * last two tests make sure that neither other threads nor the global locale change the text.
 */
#include "records/Records.h"

#include <locale>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace pqservice {
namespace {

CAccountInfoPtr account() {
    auto account = std::make_shared<CAccountInfo>();
    account->m_nBrokerType = -5;
    account->m_nPlatformID = 10007;
    account->m_strApiType = "no part of the key";
    account->m_strBrokerID = "88";
    account->m_nAccountType = 49;
    account->m_strAccountID = "123";
    return account;
}

// The underscores at the end belong to a sixth part, which is empty.
const std::string kAccountKey = "-5____10007____88____49____123____";

TEST(KeyText, JoinsEveryPartEvenAnEmptyOne) {
    // An unset number may show as 2147483647, the largest int, rather than as an empty part.
    EXPECT_EQ(CAccountInfo().keyString(), "2147483647____0________2147483647________");
    EXPECT_EQ(account()->keyString(), kAccountKey);
    EXPECT_EQ(CFutureHedgeParamPair().keyString(), "2147483647____2147483647____0");
    EXPECT_EQ(CBasketHedgeParam().keyString(), "________-1____");
    EXPECT_EQ(CPositionStatics().keyString(), "____________48____49____1"); // a true flag is a digit, not a word
    EXPECT_EQ(LoginReq().keyString(), "");
}

TEST(KeyText, IncludesTheKeysOfNestedRecords) {
    CCodeOrderParam param;
    param.m_eOperationType = EOperationType{18};
    param.m_stock.m_strMarket = "SH";
    param.m_stock.m_strCode = "600000";
    // Without an account its part is empty, but the separator after it stays.
    EXPECT_EQ(param.keyString(), "____18____SH____600000");
    param.m_account = account();
    EXPECT_EQ(param.keyString(), kAccountKey + "____18____SH____600000");
}

TEST(KeyText, IsInherited) {
    CFtAccountDetail detail;
    detail.m_accountInfo = account();
    EXPECT_EQ(detail.keyString(), kAccountKey);
}

// The streams that write keys are shared between threads.
TEST(KeyText, ComesOutWholeOnManyThreadsAtOnce) {
    CCodeOrderParam param;
    param.m_account = account();
    param.m_stock.m_strCode = "600000";
    const std::string expected = kAccountKey + "____-1________600000";
    std::vector<std::jthread> threads;
    std::vector<int> wrong(4);
    // Each thread counts in its own element, so the counters need no lock. The vector has its full
    // size beforehand and its elements do not move.
    for (int& count : wrong) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                count += param.keyString() != expected ? 1 : 0;
            }
        });
    }
    // Destroying a jthread joins it, so the counts are final before they are read.
    threads.clear();
    EXPECT_EQ(wrong, std::vector<int>(4));
}

TEST(KeyText, IgnoresTheApplicationsLocale) {
    struct Thousands : std::numpunct<char> {
        std::string do_grouping() const override { return "\3"; }
    };
    // With this locale a plain stream would write 10007 as 10,007. The locale owns the facet and
    // deletes it.
    const std::locale before = std::locale::global(std::locale(std::locale::classic(), new Thousands));
    EXPECT_EQ(account()->keyString(), kAccountKey);
    // The global locale belongs to the whole process, so it is put back for the tests that follow.
    std::locale::global(before);
}

} // namespace
} // namespace pqservice
