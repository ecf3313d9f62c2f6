// Writes and reads the structs of AccountConfig.h and TradeConfig.h, each from one list of its members.

#include "records/AccountConfig.h"
#include "records/GetField.h"
#include "records/NestedRecords.h"
#include "records/TradeConfig.h"

#include <tuple>

// No unnamed namespace: the container templates find the overloads below by argument-dependent look-up.
namespace pqservice {

// Keeps `Value` in the type, so that each entry of a list picks the overloads for its own member
// at compile time. `name` is a view and needs text that outlives the list, as the literals below
// do.
template <class Struct, class Value>
struct NamedMember {
    std::string_view name;
    Value Struct::*member;
};

template <class Struct, class Value>
constexpr NamedMember<Struct, Value> named(std::string_view name, Value Struct::*member) {
    return {name, member};
}

/// Specialised for each plain struct, as a tuple of its `named` members in wire order.
template <class Struct>
inline constexpr std::tuple<> kStructMembers;

// A struct without a specialisation has the empty tuple, and 0 > 0 drops the templates below from
// overload resolution; `CMultiProductRule` has three entries, and 3 > 0 lets it in. A
// specialisation must stand before the first use that asks about its struct.
template <class Struct>
concept PlainStruct = std::tuple_size_v<decltype(kStructMembers<Struct>)> >
0;

// There is no `Form` parameter: a plain struct and the records inside it are written by name, even
// when the record around it is compact. Members that hold their default are written too.
template <PlainStruct Struct>
void appendValue(std::string_view name, bson::BSONObjBuilder& builder, const Struct& value) {
    builder.appendObject(name, [&](bson::BSONObjBuilder& object) {
        // The comma fold runs from left to right, which makes the order of the tuple the order of
        // the elements.
        std::apply([&](auto... field) { (appendMember(Form::ByName, field.name, object, value.*field.member), ...); },
                   kStructMembers<Struct>);
    });
}

// Looks members up by name, so the order of the elements does not matter and an unlisted name is
// ignored. A member without an element keeps its value, so filling a used struct mixes old and
// new. If the read of one member throws, those listed before it may already have changed.
template <PlainStruct Struct>
void readValue(const bson::BSONElement& element, Struct& value) {
    if (element.type() == bson::BSONType::Object) {
        const bson::BSONObj object = element.embeddedObject();
        std::apply([&](auto... field) { (getField(field.name, value.*field.member, object), ...); },
                   kStructMembers<Struct>);
    }
}

// The quoted text is the wire key and the pointer is the C++ member; nothing else ties the two
// together. A member left out of its list is neither written nor read, and the compiler does not
// complain.
template <>
constexpr std::tuple kStructMembers<CMultiProductRule>{
    named("m_strCode1", &CMultiProductRule::m_strCode1),
    named("m_strCode2", &CMultiProductRule::m_strCode2),
    named("m_eRestriction", &CMultiProductRule::m_eRestriction),
};

template <>
constexpr std::tuple kStructMembers<CComplianceConfig>{
    named("m_mapSingleProduct", &CComplianceConfig::m_mapSingleProduct),
    named("m_bAllowAllInstruments", &CComplianceConfig::m_bAllowAllInstruments),
    named("m_vMultiProduct", &CComplianceConfig::m_vMultiProduct),
};

template <>
constexpr std::tuple kStructMembers<CComplianceLimit>{
    named("m_strProductID", &CComplianceLimit::m_strProductID),
    named("m_nWarnOpen", &CComplianceLimit::m_nWarnOpen),
    named("m_nMaxOpen", &CComplianceLimit::m_nMaxOpen),
    named("m_nWarnWithdraw", &CComplianceLimit::m_nWarnWithdraw),
    named("m_nMaxWithdraw", &CComplianceLimit::m_nMaxWithdraw),
    named("m_nWarnPosition", &CComplianceLimit::m_nWarnPosition),
    named("m_nMaxPosition", &CComplianceLimit::m_nMaxPosition),
};

// The flags are written as plain values and steer nothing here: `m_dStopProfitValue` goes out even
// when `m_bStopProfit` is false.
template <>
constexpr std::tuple kStructMembers<CStopSetting>{
    named("m_strInstrumentID", &CStopSetting::m_strInstrumentID),
    named("m_bStopProfit", &CStopSetting::m_bStopProfit),
    named("m_dStopProfitValue", &CStopSetting::m_dStopProfitValue),
    named("m_settingStopProfit", &CStopSetting::m_settingStopProfit),
    named("m_bStopLoss", &CStopSetting::m_bStopLoss),
    named("m_dStopLossValue", &CStopSetting::m_dStopLossValue),
    named("m_settingStopLoss", &CStopSetting::m_settingStopLoss),
};

template <>
constexpr std::tuple kStructMembers<CValidTimeRange>{
    named("m_bDateEnabled", &CValidTimeRange::m_bDateEnabled),
    named("m_startDate", &CValidTimeRange::m_startDate),
    named("m_endDate", &CValidTimeRange::m_endDate),
    named("m_bTimeEnabled", &CValidTimeRange::m_bTimeEnabled),
    named("m_startTime", &CValidTimeRange::m_startTime),
    named("m_endTime", &CValidTimeRange::m_endTime),
};

// Two entries can share a line, so the wire order runs across: `m_valueType`, `m_min`,
// `m_compMinType`, `m_max`, `m_compMaxType`.
template <>
constexpr std::tuple kStructMembers<CValueRange>{
    named("m_valueType", &CValueRange::m_valueType),     named("m_min", &CValueRange::m_min),
    named("m_compMinType", &CValueRange::m_compMinType), named("m_max", &CValueRange::m_max),
    named("m_compMaxType", &CValueRange::m_compMaxType),
};

template <>
constexpr std::tuple kStructMembers<CRuleIndex>{
    named("m_nID", &CRuleIndex::m_nID),
    named("m_nIndexID", &CRuleIndex::m_nIndexID),
    named("m_nScope", &CRuleIndex::m_nScope),
    named("m_dWeight", &CRuleIndex::m_dWeight),
    named("m_nAdjustPriority", &CRuleIndex::m_nAdjustPriority),
    named("name", &CRuleIndex::name),
};

template <>
constexpr std::tuple kStructMembers<CRuleCondition>{
    named("m_bEnabled", &CRuleCondition::m_bEnabled),
    named("m_value", &CRuleCondition::m_value),
    named("m_limitRange", &CRuleCondition::m_limitRange),
};

// `m_limitRange` is also a key of `CRuleCondition`; the two do not clash, because each struct gets
// a sub-object of its own.
template <>
constexpr std::tuple kStructMembers<CNetValueGrade>{
    named("m_enableGrade", &CNetValueGrade::m_enableGrade),
    named("m_valueRange", &CNetValueGrade::m_valueRange),
    named("m_limitRange", &CNetValueGrade::m_limitRange),
};

template <>
constexpr std::tuple kStructMembers<CNetValueConfig>{
    named("m_valueRates", &CNetValueConfig::m_valueRates),
    named("m_bEnableForbid", &CNetValueConfig::m_bEnableForbid),
    named("m_bEnableWarn", &CNetValueConfig::m_bEnableWarn),
    named("m_dWarn", &CNetValueConfig::m_dWarn),
};

// A member whose type has a list of its own comes back through `appendMember` to the struct
// template and becomes a sub-object, to whatever depth the types nest.
template <>
constexpr std::tuple kStructMembers<CAssetsRiskRule>{
    named("m_nID", &CAssetsRiskRule::m_nID),
    named("m_type", &CAssetsRiskRule::m_type),
    named("m_validTimeRange", &CAssetsRiskRule::m_validTimeRange),
    named("m_condition", &CAssetsRiskRule::m_condition),
    named("m_randomDeduce", &CAssetsRiskRule::m_randomDeduce),
    named("m_randomAppend", &CAssetsRiskRule::m_randomAppend),
    named("m_randomDeduceInterval", &CAssetsRiskRule::m_randomDeduceInterval),
    named("m_pollingInterval", &CAssetsRiskRule::m_pollingInterval),
    named("m_description", &CAssetsRiskRule::m_description),
    named("m_limitType", &CAssetsRiskRule::m_limitType),
    named("m_numerator", &CAssetsRiskRule::m_numerator),
    named("m_denominator", &CAssetsRiskRule::m_denominator),
    named("m_netValueConfig", &CAssetsRiskRule::m_netValueConfig),
};

template <>
constexpr std::tuple kStructMembers<CRiskControlConfig>{
    named("m_compliances", &CRiskControlConfig::m_compliances),
    named("m_stops", &CRiskControlConfig::m_stops),
    named("m_assetsRCs", &CRiskControlConfig::m_assetsRCs),
};

// An entry can be added without breaking older data: an object that lacks the new key leaves the
// member as it was, and a `readValue` whose list lacks the key passes over the element.
template <>
constexpr std::tuple kStructMembers<CFtConfigAccount>{
    named("m_strIdcName", &CFtConfigAccount::m_strIdcName),
    named("m_strQuoteIdcName", &CFtConfigAccount::m_strQuoteIdcName),
    named("m_eAuthType", &CFtConfigAccount::m_eAuthType),
    named("m_strAuthID", &CFtConfigAccount::m_strAuthID),
    named("m_strSubAccountID", &CFtConfigAccount::m_strSubAccountID),
    named("m_dInitMoney", &CFtConfigAccount::m_dInitMoney),
    named("m_dOtherBalance", &CFtConfigAccount::m_dOtherBalance),
    named("m_nTradingWeight", &CFtConfigAccount::m_nTradingWeight),
    named("m_strOpenDate", &CFtConfigAccount::m_strOpenDate),
    named("m_compliance", &CFtConfigAccount::m_compliance),
    named("m_riskControl", &CFtConfigAccount::m_riskControl),
    named("m_bEnable", &CFtConfigAccount::m_bEnable),
    named("m_dFinMaxQuota", &CFtConfigAccount::m_dFinMaxQuota),
    named("m_dSloMaxQuota", &CFtConfigAccount::m_dSloMaxQuota),
    named("m_dBalanceValue", &CFtConfigAccount::m_dBalanceValue),
};

// The keys must keep this spelling, `m_commisionRate` and `m_minCommision` included: `getField`
// looks for the exact name, and data under another one would leave the member unchanged.
template <>
constexpr std::tuple kStructMembers<CCommissionInfo>{
    named("stock", &CCommissionInfo::stock),
    named("m_commisionRate", &CCommissionInfo::m_commisionRate),
    named("m_minCommision", &CCommissionInfo::m_minCommision),
    named("m_dTransFee", &CCommissionInfo::m_dTransFee),
    named("m_dMinTransFee", &CCommissionInfo::m_dMinTransFee),
    named("m_dBidStampTax", &CCommissionInfo::m_dBidStampTax),
    named("m_dAskStampTax", &CCommissionInfo::m_dAskStampTax),
    named("m_dMultiplier", &CCommissionInfo::m_dMultiplier),
};

template <>
constexpr std::tuple kStructMembers<CAccountCommission>{
    named("m_account", &CAccountCommission::m_account),
    named("m_commissions", &CAccountCommission::m_commissions),
};

template <>
constexpr std::tuple kStructMembers<CAccountGroup>{
    named("m_strName", &CAccountGroup::m_strName),
    named("m_accounts", &CAccountGroup::m_accounts),
    named("m_weights", &CAccountGroup::m_weights),
    named("m_bPassRc", &CAccountGroup::m_bPassRc),
};

template <>
constexpr std::tuple kStructMembers<CTradeConfig>{
    named("accounts", &CTradeConfig::accounts),
    named("accountConfigs", &CTradeConfig::accountConfigs),
    named("groups", &CTradeConfig::groups),
    named("brokers", &CTradeConfig::brokers),
    named("commissionInfos", &CTradeConfig::commissionInfos),
};

void appendValue(std::string_view name, bson::BSONObjBuilder& builder, const CFtConfigAccount& config) {
    // The explicit template argument is needed: a bare call would prefer this non-template
    // overload and recurse without end.
    appendValue<CFtConfigAccount>(name, builder, config);
}

void readValue(const bson::BSONElement& element, CFtConfigAccount& config) {
    readValue<CFtConfigAccount>(element, config);
}

// A null pointer still gives an element, so in an array the entries after it keep their index. The
// empty object also differs from a default struct, which would carry both `m_account` and
// `m_commissions`.
void appendValue(std::string_view name, bson::BSONObjBuilder& builder, const CAccountCommissionPtr& commission) {
    if (commission) {
        appendValue(name, builder, *commission);
    } else {
        builder.append(name, bson::BSONObj());
    }
}

// Writes the whole tree: the template goes through the five entries of the list in order, and the
// structs and records nested in them follow by name. The explicit argument again keeps the call
// from coming back here.
void appendValue(std::string_view name, bson::BSONObjBuilder& builder, const CTradeConfig& config) {
    appendValue<CTradeConfig>(name, builder, config);
}

} // namespace pqservice
