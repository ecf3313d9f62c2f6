/*
 * Checks how plain configuration structs, which have no type number of their own in the output,
 * are written and read by member name. toObject() and toConfig() wrap a struct in a one-field
 * object, because the functions under test work on named fields. The tests compare a struct with a
 * handwritten object, send that object through a read and a second write, and then feed in
 * incomplete or mistyped input. The last test covers two requests that nest such structs and
 * records under "req".
 */
#include "records/GetField.h"
#include "records/RecordTest.h"
#include "records/RequestParameters.h"

namespace pqservice {
namespace {

using support::array;
using support::doc;

// The embedded object points into the buffer of `holder`, which dies on return, so getOwned() has
// to make a copy with its own storage.
bson::BSONObj toObject(const CFtConfigAccount& config) {
    const bson::BSONObj holder =
        written([&](bson::BSONObjBuilder& builder) { appendValue("config", builder, config); });
    return holder["config"].embeddedObject().getOwned();
}

// Reading starts from a default struct, so whatever `object` lacks shows up as the default value.
CFtConfigAccount toConfig(const bson::BSONObj& object) {
    CFtConfigAccount config;
    getField("config", config, doc({{"config", object}}));
    return config;
}

using PlainStructs = RecordTest;

TEST_F(PlainStructs, EveryMemberIsWrittenByNameWithItsDefault) {
    CFtConfigAccount config;
    // Each container that gets one element here brings the defaults of its element type into the
    // output. m_denominator and the condition's m_value stay empty, to show that an empty
    // container is still written, as an empty array.
    config.m_compliance.m_mapSingleProduct = {{"SHFE", {"cu", "al"}}};
    config.m_compliance.m_vMultiProduct.emplace_back();
    config.m_riskControl.m_compliances.emplace_back();
    config.m_riskControl.m_stops.emplace_back();
    CAssetsRiskRule& rule = config.m_riskControl.m_assetsRCs.emplace_back();
    rule.m_numerator.emplace_back();
    rule.m_netValueConfig.m_valueRates.emplace_back();

    // clang-format off
    const auto range = doc({{"m_valueType", kUnsetInt}, {"m_min", kUnsetDouble}, {"m_compMinType", -1},
                            {"m_max", kUnsetDouble}, {"m_compMaxType", -1}});
    // Defaults differ from member to member: m_nScope starts at 0 while its integer neighbours
    // start at kUnsetInt. A new member must be added here with its real default, in the order of
    // writing, as objects compare element by element.
    const auto index = doc({{"m_nID", kUnsetInt}, {"m_nIndexID", kUnsetInt}, {"m_nScope", 0},
                            {"m_dWeight", kUnsetDouble}, {"m_nAdjustPriority", kUnsetInt}, {"name", ""}});
    const auto grade = doc({{"m_enableGrade", false}, {"m_valueRange", range}, {"m_limitRange", range}});
    const auto assets = doc({
        {"m_nID", kUnsetInt}, {"m_type", kUnsetInt},
        {"m_validTimeRange", doc({{"m_bDateEnabled", false}, {"m_startDate", ""}, {"m_endDate", ""},
                                  {"m_bTimeEnabled", false}, {"m_startTime", ""}, {"m_endTime", ""}})},
        {"m_condition", doc({{"m_bEnabled", false}, {"m_value", array()}, {"m_limitRange", range}})},
        {"m_randomDeduce", false}, {"m_randomAppend", false}, {"m_randomDeduceInterval", kUnsetInt},
        {"m_pollingInterval", kUnsetInt}, {"m_description", ""}, {"m_limitType", 0},
        {"m_numerator", array({index})}, {"m_denominator", array()},
        {"m_netValueConfig", doc({{"m_valueRates", array({grade})}, {"m_bEnableForbid", false},
                                  {"m_bEnableWarn", false}, {"m_dWarn", kUnsetDouble}})}});
    const auto limit = doc({{"m_strProductID", ""}, {"m_nWarnOpen", 0}, {"m_nMaxOpen", 0}, {"m_nWarnWithdraw", 0},
                            {"m_nMaxWithdraw", 0}, {"m_nWarnPosition", 0}, {"m_nMaxPosition", 0}});
    // The two settings are records inside a plain struct, so they appear as their own toBson()
    // output.
    const auto stop = doc({{"m_strInstrumentID", ""}, {"m_bStopProfit", false}, {"m_dStopProfitValue", kUnsetDouble},
                           {"m_settingStopProfit", COrderSetting().toBson()}, {"m_bStopLoss", false},
                           {"m_dStopLossValue", kUnsetDouble}, {"m_settingStopLoss", COrderSetting().toBson()}});
    const auto multi = doc({{"m_strCode1", ""}, {"m_strCode2", ""}, {"m_eRestriction", 0}});
    // A map becomes one flat array in which keys and values alternate: {"SHFE": {"cu", "al"}} is
    // written as ["SHFE", ["cu", "al"]].
    const auto expected = doc({
        {"m_strIdcName", ""}, {"m_strQuoteIdcName", ""}, {"m_eAuthType", 1}, {"m_strAuthID", ""},
        {"m_strSubAccountID", ""}, {"m_dInitMoney", kUnsetDouble}, {"m_dOtherBalance", kUnsetDouble},
        {"m_nTradingWeight", kUnsetInt}, {"m_strOpenDate", ""},
        {"m_compliance", doc({{"m_mapSingleProduct", array({"SHFE", array({"cu", "al"})})},
                              {"m_bAllowAllInstruments", false}, {"m_vMultiProduct", array({multi})}})},
        {"m_riskControl", doc({{"m_compliances", array({limit})}, {"m_stops", array({stop})},
                               {"m_assetsRCs", array({assets})}})},
        {"m_bEnable", true}, {"m_dFinMaxQuota", 0.0}, {"m_dSloMaxQuota", 0.0}, {"m_dBalanceValue", 0.0}});
    // clang-format on
    EXPECT_EQ(toObject(config), expected);
    // Reading and writing again must lose nothing, nested containers included.
    EXPECT_EQ(toObject(toConfig(expected)), expected);

    // The structs have no compact form, not even inside a compact record.
    CGetUserInfoResp reply;
    reply.m_accountConfig = {config};
    // BSON stores an embedded object as its complete encoding, length included, so the by-name
    // bytes must turn up unbroken inside the compact reply.
    EXPECT_THAT(std::string(compact(reply).bytes()), testing::HasSubstr(std::string(expected.bytes())));
}

TEST_F(PlainStructs, AbsentMembersAndElementsOfTheWrongTypeDoNoHarm) {
    const bson::BSONObj rule = doc({{"m_strCode1", "cu"}});
    CFtConfigAccount expected;
    expected.m_strIdcName = "first";
    // The default is true, so false shows that the integer 1 was read and not taken as a bool.
    expected.m_bEnable = false;
    // The array has two elements, and "text" still takes up the second slot, as a default struct.
    expected.m_compliance.m_vMultiProduct.resize(2);
    expected.m_compliance.m_vMultiProduct[0].m_strCode1 = "cu";

    // An array in place of the m_riskControl object leaves that member at its defaults, and of the
    // two m_strIdcName elements the first one wins.
    const CFtConfigAccount config = toConfig(doc({{"m_bEnable", 1},
                                                  {"m_riskControl", array({rule})},
                                                  {"m_compliance", doc({{"m_vMultiProduct", array({rule, "text"})}})},
                                                  {"m_strIdcName", "first"},
                                                  {"m_strIdcName", "second"}}));
    EXPECT_EQ(toObject(config), toObject(expected));
}

TEST_F(PlainStructs, TheAdministrativeRequestsAreWrittenByName) {
    const auto commission = std::make_shared<CAccountCommission>();
    // The initialisers follow the order of declaration, with a default stock first. The numbers 1
    // to 7 all differ, so two swapped members would show in the output.
    commission->m_commissions["SH"] = {{}, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7};
    CTradeConfig config;
    config.accounts.emplace_back();
    config.accountConfigs.emplace_back();
    config.groups.push_back({"group", {CAccountInfo()}, {{"key", 2}}, true});
    config.brokers.emplace_back();
    // The null entry must keep its place in the array and come out as an empty object.
    config.commissionInfos = {nullptr, commission};

    // clang-format off
    const auto account = CAccountInfo().toBson();
    const auto rates = doc({{"stock", CStockInfo().toBson()}, {"m_commisionRate", 1.0}, {"m_minCommision", 2.0},
                            {"m_dTransFee", 3.0}, {"m_dMinTransFee", 4.0}, {"m_dBidStampTax", 5.0},
                            {"m_dAskStampTax", 6.0}, {"m_dMultiplier", 7}});
    // The account pointer was never set, so it too is written as an empty object. The map again
    // alternates key and value, here "SH" and its rates.
    const auto commissionObject = doc({{"m_account", doc()}, {"m_commissions", array({"SH", rates})}});
    const auto group = doc({{"m_strName", "group"}, {"m_accounts", array({account})}, {"m_weights", array({"key", 2})},
                            {"m_bPassRc", true}});
    const auto configObject = doc({{"accounts", array({account})}, {"accountConfigs", array({toObject({})})},
                                   {"groups", array({group})}, {"brokers", array({CBrokerInfo().toBson()})},
                                   {"commissionInfos", array({doc(), commissionObject})}});
    // clang-format on
    EXPECT_EQ(written([&](auto& builder) { appendCommissionRequest(builder, commission); }),
              doc({{"req", commissionObject}}));
    // Both requests put their whole content under the single field "req".
    EXPECT_EQ(written([&](auto& builder) { appendTradeConfigRequest(builder, config); }), doc({{"req", configObject}}));
}

} // namespace
} // namespace pqservice
