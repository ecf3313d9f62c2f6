/*
 * Pairs each member of the administrative requests' structs with the name it is written under, and
 * writes the two request bodies by means of these lists.
 */
#include "records/TradeConfig.h"

#include "records/PlainStruct.h"

namespace pqservice {

// The specialisations stand ahead of the functions below because a template has to be specialised
// before the first use that would instantiate it.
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

void appendValue(std::string_view name, bson::BSONObjBuilder& builder, const CAccountCommissionPtr& commission) {
    if (commission) {
        // Passing the struct instead of the pointer leads to the writer for plain structs, not
        // back into this function.
        appendValue(name, builder, *commission);
    } else {
        // The key is written even without a commission, with an empty object as its value.
        builder.append(name, bson::BSONObj());
    }
}

void appendValue(std::string_view name, bson::BSONObjBuilder& builder, const CTradeConfig& config) {
    // The explicit template argument leaves only templates to choose from. Without it this very
    // function would be the better match and would call itself without end.
    appendValue<CTradeConfig>(name, builder, config);
}

} // namespace pqservice
