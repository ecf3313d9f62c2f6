#pragma once

// The bodies of the two administrative requests. They are plain structs that are written by member name and never read.

#include "records/AccountConfig.h"
#include "records/accounts/Account.h"
#include "records/accounts/Broker.h"
#include "records/market/Instrument.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pqservice {

/// What trading one instrument costs.
struct CCommissionInfo {
    CStockInfo stock;
    double m_commisionRate = kUnsetDouble;
    double m_minCommision = kUnsetDouble;
    double m_dTransFee = kUnsetDouble;
    double m_dMinTransFee = kUnsetDouble;
    double m_dBidStampTax = kUnsetDouble;
    double m_dAskStampTax = kUnsetDouble;
    int m_dMultiplier = kUnsetInt;
};

/// The request of "updateCommission".
struct CAccountCommission {
    CAccountInfoPtr m_account;
    std::map<std::string, CCommissionInfo> m_commissions;
};

using CAccountCommissionPtr = std::shared_ptr<CAccountCommission>;

struct CAccountGroup {
    std::string m_strName;
    std::vector<CAccountInfo> m_accounts;
    std::map<std::string, int> m_weights;
    bool m_bPassRc = false;
};

/// The request of "updateTradeConfig".
struct CTradeConfig {
    std::vector<CAccountInfo> accounts;
    std::vector<CFtConfigAccount> accountConfigs;
    std::vector<CAccountGroup> groups;
    std::vector<CBrokerInfo> brokers;
    std::vector<CAccountCommissionPtr> commissionInfos;
};

/// A sub-object with every member; a null pointer gives an empty one.
/// @{
void appendValue(std::string_view name, bson::BSONObjBuilder& builder, const CAccountCommissionPtr& commission);
void appendValue(std::string_view name, bson::BSONObjBuilder& builder, const CTradeConfig& config);
/// @}

} // namespace pqservice
