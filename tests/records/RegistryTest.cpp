/*
 * Checks the process-wide type registry: how it fills up, what it holds when full, how it creates
 * records from objects, and what its descriptors say. The first group of tests needs a registry
 * that is still empty, so its fixture skips them once anything is registered. The other fixtures
 * derive from RecordTest, which registers everything up front. Many expectations are exact counts
 * and ids, so adding a class, member or enumeration means updating them here.
 */
#include "records/Catalog.h"
#include "records/RecordTest.h"
#include "records/TypeCreator.h"
#include "utils/Gbk.h"

#include <cstdlib>
#include <latch>
#include <string_view>
#include <thread>

namespace pqservice {
namespace {

using support::doc;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using utils::gbk;

const TypeRegistry& registry() {
    return TypeRegistry::instance();
}

// Both lookups fail by throwing, at() for an unknown type, so a wrong id ends the calling test at
// once.
const FieldInfo& field(int typeId, int fieldId) {
    return registry().typeInfos().at(typeId).get().fieldById(fieldId);
}

// Registration cannot be undone within a process, so each test here has to run alone in a fresh
// one. When tests share a process, the first one that registers types causes the rest of this
// group to be skipped.
class Registration : public testing::Test {
protected:
    void SetUp() override {
        if (!registry().typeInfos().empty()) {
            GTEST_SKIP() << "needs a process of its own";
        }
    }
};

TEST_F(Registration, AClassHasNoMembersUntilItsGroupIsRegistered) {
    // Without a descriptor a record reports type -1 and writes no members at all.
    EXPECT_EQ(CAccountInfo().toBson(), doc({{"_typeId", -1}}));
    EXPECT_EQ(create(doc({{"_t", 504}})), nullptr);

    registerCoreTypes();
    // The counts add up over the calls: 105 core classes, then 3 more make 108.
    EXPECT_EQ(registry().typeInfos().size(), 105);
    registerMarginCreditTypes();
    EXPECT_EQ(registry().typeInfos().size(), 108);
    registerAllEnumTexts();
    EXPECT_EQ(registry().enumTexts().size(), 77);
    // One enumeration is still missing at this stage. The full registry, checked further down, has
    // 78 enumerations and includes this one.
    EXPECT_FALSE(registry().enumTexts().contains("pqservice::EFtCombProductDirection"));
    // The class belongs to the last group, so its type number changes from -1 to 7101 only with
    // the next call.
    EXPECT_EQ(CFtOrderDetail().getTypeInfo().m_nTypeId, -1);
    registerExtTypes();
    EXPECT_EQ(CFtOrderDetail().getTypeInfo().m_nTypeId, 7101);
}

TEST_F(Registration, ThreadsThatStartTogetherEachFindItComplete) {
    constexpr int kThreads = 4;
    // Every thread counts down and then waits, so that none enters registerAllTypes() before all
    // four have started.
    std::latch start(kThreads);
    // Declared after the latch and so destroyed first: the destructors join the threads while the
    // latch still exists.
    std::vector<std::jthread> threads(kThreads);
    for (std::jthread& thread : threads) {
        thread = std::jthread([&] {
            start.arrive_and_wait();
            registerAllTypes();
            // Checked straight after the thread's own call. A call that returned while another
            // thread was still registering could leave this type unknown.
            EXPECT_NE(create(doc({{"_t", 7117}})), nullptr);
        });
    }
}

/// Set by the test below, whose process then reads a record as it ends.
bool g_readAtTheEnd = false;

/// Runs once every exit handler, and so every static's destructor, has run.
[[gnu::destructor]] void readAtTheEnd() {
    // This function runs at the end of every process of this program, so the flag keeps it from
    // changing the result of ordinary runs.
    if (g_readAtTheEnd) {
        const IDataPtr account = create(doc({{"_t", 504}, {"6", "1001"}}));
        // _Exit() ends the process on the spot with this status, replacing the one that was passed
        // to std::exit().
        std::_Exit(account->toBson()["m_strAccountID"].string() == "1001" ? EXIT_SUCCESS : EXIT_FAILURE);
    }
}

TEST_F(Registration, RecordsCanStillBeReadWhileTheProcessExits) {
    const auto exitWhileReading = [] {
        registerAllTypes();
        // EXPECT_EXIT runs this in a child process, so the flag stays false in the parent.
        g_readAtTheEnd = true;
        // The failure status makes the test strict: success can come only from readAtTheEnd(),
        // after it has read the record correctly.
        std::exit(EXIT_FAILURE);
    };
    EXPECT_EXIT(exitWhileReading(), testing::ExitedWithCode(EXIT_SUCCESS), "");
}

using Registry = RecordTest;

TEST_F(Registry, HoldsEveryClassAndMember) {
    std::map<int, int> membersByCode;
    std::map<int, int> bases;
    for (const auto& [typeId, entry] : registry().typeInfos()) {
        const TypeInfo& type = entry;
        // A class's own members come first in the list, so stopping at m_nOwnFieldCount keeps
        // inherited ones from being counted again for each derived class.
        for (int position = 0; position < type.m_nOwnFieldCount; ++position) {
            ++membersByCode[static_cast<int>(type.m_vFieldList[position].m_nTypeCode)];
        }
        if (type.m_nBaseTypeId != kNoTypeId) {
            bases[typeId] = type.m_nBaseTypeId;
            // The base's own members are all that is inherited. This fits the pairs below, where
            // no base has a base itself; a deeper hierarchy would break this expectation.
            EXPECT_EQ(type.m_nBaseFieldCount, registry().typeInfos().at(type.m_nBaseTypeId).get().m_nOwnFieldCount);
        }
    }
    EXPECT_EQ(registry().typeInfos().size(), 125);
    EXPECT_THAT(membersByCode, ElementsAre(Pair(1, 59), Pair(2, 254), Pair(3, 5), Pair(4, 346), Pair(5, 313),
                                           Pair(6, 92), Pair(7, 61), Pair(9, 2), Pair(12, 8), Pair(14, 50)));
    EXPECT_THAT(bases, ElementsAre(Pair(582, 514), Pair(585, 512), Pair(586, 520), Pair(7101, 542), Pair(7102, 543),
                                   Pair(7103, 544), Pair(7104, 545), Pair(13903, 543)));
}

TEST_F(Registry, HoldsTheEnumerationTexts) {
    const auto& texts = registry().enumTexts();
    std::size_t values = 0;
    for (const auto& [name, labels] : texts) {
        values += labels.size();
    }
    EXPECT_EQ(texts.size(), 78);
    EXPECT_EQ(values, 532);
    // Labels are held as GBK bytes, so they are compared with converted literals. One value may
    // carry several labels, as 16 does with three.
    EXPECT_THAT(texts.at("pqservice::EOperationType").at(16), ElementsAre(gbk<"买入">(), gbk<"开仓">(), gbk<"买入">()));
    EXPECT_THAT(texts.at("pqservice::EBROKER_LOGIN_STATUS").at(0), ElementsAre(gbk<"可用，初始化完成">()));
    EXPECT_THAT(texts.at("pqservice::EBrokerPriceType").at(92), ElementsAre(gbk<"港股通竞价限价">()));
    EXPECT_THAT(texts.at("pqservice::EFtCombProductDirection"),
                ElementsAre(Pair(0, ElementsAre("")), Pair(1, ElementsAre(""))));
}

// Reads the catalog directly, so it needs neither a fixture nor any registration.
TEST(EnumTextCatalog, ListsTheEnumerationsInTheirOrderOfRegistration) {
    // clang-format off
    constexpr std::string_view kOrder[] = {
        "EKV_DATA_TYPE", "EKVBrokerType", "EKvTraderType", "EKvOrderType", "ETaskFlowOperation", "ETaskStatus",
        "ENumberType", "ETimeRangeType", "EOrderType", "EPositionType", "EPriceType", "EBrokerPriceType", "EVolumeType",
        "ETotalNumType", "EOperationType", "EOffset_Flag_Type", "EHedge_Flag_Type", "EDirection_Flag_Type",
        "EBROKER_LOGIN_STATUS", "ETRANS_TYPE", "ETransDirection", "EGroupType", "EAccountType", "EEntrustBS",
        "EMoneyType", "EKvHedgeType", "EOrderCommandStatus", "EOrderCommandPriority", "ESubAccountMarginDenominator",
        "EStockExchangeType", "EQueryDirection", "ESortDirection", "EEntrustTypes", "EEntrustStatus",
        "EEntrustSubmitStatus", "EEntrustProp", "EQueryMode", "EBusinessStatus", "EBusinessType", "EHolderRights",
        "EMainFlag", "ERegister", "ESysStatus", "EMarginPriceType", "EProfitCalcAlgorithm", "EIncludeCloseProfitType",
        "KvErrorType", "EKvWorkFlowOfflineRule", "EExchangeStatus", "MsgLevel", "EFtSpecBtnBarType", "EKVAssetProp",
        "EKVPayType", "EKVMainContractType", "EOpTriggerType", "EZilModule", "EFutureTradeType", "EKvStopLossType",
        "EKvUserType", "EKvBasketHedgeType", "ESCRIPT_RUN_TYPE", "EKvCategorySysType", "EKvCategoryTradeType",
        "ETradePlatform", "EPriceFlag", "EGradedFundType", "ECostCalcAlgorithm", "ECoveredFlag", "ESideFlag",
        "EPosiDirection", "EExecOrderPositionFlag", "EExecOrderCloseFlag", "EExecFlag", "EWorkFlowType",
        "EKvLimitedPriceType", "EStopProfitMode", "EKvOverFreqOrderMode", "EFtCombProductDirection",
    };
    // clang-format on
    std::vector<std::string_view> order;
    for (const EnumTextEntry& text : enumTextCatalog()) {
        // Keeps what follows the last colon. A name without one stays whole, because npos + 1
        // wraps around to 0.
        const std::string_view name = text.enumName.substr(text.enumName.rfind(':') + 1);
        // Only a change of name adds an entry, so the names A, A, B, A would give A, B, A and fail
        // the comparison.
        if (order.empty() || order.back() != name) {
            order.push_back(name);
        }
    }
    // Equal lists also mean that each enumeration's values come together.
    EXPECT_THAT(order, testing::ElementsAreArray(kOrder));
}

TEST_F(Registry, RefusesATypeIdTwiceAndKeepsTheFirst) {
    const auto registerImpostor = [] {
        TypeRegistry::instance().registerType(TypeInfo(504, kNoTypeId, "Impostor", {}),
                                              std::make_shared<TypeCreator<CStockInfo>>());
    };
    // A plain std::string is thrown, so a handler for std::exception would not catch it.
    EXPECT_THAT(registerImpostor, testing::Throws<std::string>(testing::Eq("type duplicate")));
    // Creator and descriptor must both be the first ones: the creator is checked by making a
    // record, the descriptor by looking it up.
    EXPECT_EQ(create(doc({{"_t", 504}}))->getTypeInfo().m_strClassName, "CAccountInfo");
    EXPECT_EQ(registry().typeInfos().at(504).get().m_strClassName, "CAccountInfo");
}

TEST_F(Registry, CreatesTheClassThatTheFirstTypeElementNames) {
    // All five objects give the same record. The number 504.9 is cut to 504, and 2^32 + 504 keeps
    // only its low 32 bits, again 504. That third object also shows that a later "_t" of 501 is
    // ignored. The type element may also stand last.
    for (const bson::BSONObj& object : {
             doc({{"_t", 504}, {"6", "1001"}}),
             doc({{"_typeId", 504.9}, {"m_strAccountID", "1001"}}),
             doc({{"_typeId", (1LL << 32) + 504}, {"_t", 501}, {"m_strAccountID", "1001"}}),
             doc({{"m_strAccountID", "1001"}, {"_typeId", 504}}),
             doc({{"6", "1001"}, {"_t", 504}, {"7", "past the members"}}),
         }) {
        const IDataPtr record = create(object);
        ASSERT_NE(record, nullptr) << object.toString();
        // The compact form keeps the first member even though it is unset, and otherwise only the
        // account id, which differs from its default.
        EXPECT_EQ(compact(*record), doc({{"_t", 504}, {"0", kUnsetInt}, {"6", "1001"}})) << object.toString();
    }
    // These give null and do not throw: no type element, a type that is text, a negative one, and
    // an unknown one. In the last object the unknown 999 decides, although a valid 504 follows.
    for (const bson::BSONObj& object :
         {doc(), doc({{"0", 504}}), doc({{"_t", "504"}}), doc({{"_t", -5}}), doc({{"_t", 999}, {"_typeId", 504}})}) {
        EXPECT_EQ(create(object), nullptr) << object.toString();
    }
}

using Descriptor = RecordTest;

TEST_F(Descriptor, ListsOwnMembersBeforeInheritedOnesAndFindsBoth) {
    const CFtAccountDetail detail;
    const TypeInfo& type = detail.getTypeInfo();
    // Measures the distance in bytes from the start of `detail`, so it may be given only members
    // of that very object.
    const auto offsetOf = [&](const double& member) {
        return reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&detail);
    };
    EXPECT_EQ(&type.fieldById(710201), &type.m_vFieldList.at(0));
    // The eleven own members, 710201 to 710211, fill positions 0 to 10, so the first inherited one
    // is at 11.
    EXPECT_EQ(&type.fieldById(54301), &type.m_vFieldList.at(11));
    EXPECT_EQ(detail.fieldOffset(710211), offsetOf(detail.m_dExchangeDeliveryMargin));
    EXPECT_EQ(detail.fieldOffset(54339), offsetOf(detail.m_dEntrustAsset));

    // The first four ids lie just outside the own and inherited ranges. The others belong to
    // another class, are zero or negative, or are extreme, where careless arithmetic on an id
    // could overflow.
    for (const int foreign : {710200, 710212, 54300, 54340, 50401, 0, -101, kUnsetInt, -kUnsetInt - 1}) {
        EXPECT_THROW(detail.fieldOffset(foreign), std::out_of_range) << foreign;
    }
}

TEST_F(Descriptor, CarriesTheDisplayMetadata) {
    const FieldInfo& brokerType = field(504, 50401);
    EXPECT_THAT(brokerType.m_vLabels,
                ElementsAre(gbk<"券商">(), gbk<"经纪公司类别">(), gbk<"经纪公司类别">(), gbk<"券商">()));
    EXPECT_EQ(brokerType.m_dPrecision, 2);
    EXPECT_EQ(brokerType.m_nNestedTypeId, -1);
    // The number of visibility flags varies by member, three here and one for 50405, so code must
    // not index them without checking the size.
    EXPECT_THAT(field(504, 50402).m_vVisible, ElementsAre(false, false, false));
    EXPECT_THAT(field(504, 50405).m_vVisible, ElementsAre(true));
    EXPECT_THAT(field(504, 50410).m_mapAttributes,
                ElementsAre(Pair("getAccountType", IsEmpty()), Pair("visibleDeploy", IsEmpty())));
    EXPECT_EQ(field(504, 50414).m_strFieldType, "std::vector< std::string >");
    // A member that holds a record names its class here, while brokerType above has -1.
    EXPECT_EQ(field(543, 54301).m_nNestedTypeId, 504);
    EXPECT_EQ(field(543, 54302).m_nFormat, 0x10000);
    EXPECT_THAT(field(543, 54302).m_vVisible, ElementsAre(false, true, true, false));
    EXPECT_THAT(field(535, 53501).m_vLabels, ElementsAre(""));

    // The temporary record is gone after this statement, so the reference is good only because the
    // descriptor lives outside the record.
    const TypeInfo& order = COrderDetail().getTypeInfo();
    const FieldInfo& tradedPrice = order.fieldById(order.m_mapIdByName.at("m_dTradedPrice"));
    // A missing label in the middle keeps its place as an empty text, so the later ones do not
    // move up.
    EXPECT_THAT(tradedPrice.m_vLabels, ElementsAre(gbk<"成交均价">(), "", gbk<"成交均价">(), gbk<"成交均价">()));
    EXPECT_THAT(tradedPrice.m_vVisible, ElementsAre(true, false, true));

    const TypeInfo& position = CPositionDetail().getTypeInfo();
    // The attribute lists three paths, each with a single member id, and their order counts.
    EXPECT_THAT(position.fieldById(position.m_mapIdByName.at("m_dLastPrice")).m_mapAttributes.at("getPrecision"),
                ElementsAre(FieldPath{54502}, FieldPath{54504}, FieldPath{54506}));
}

} // namespace
} // namespace pqservice
