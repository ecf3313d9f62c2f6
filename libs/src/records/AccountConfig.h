#pragma once

// The configuration of one trading account. These are plain structs, not records: they have no type id and no compact
// form, and always travel with every member under its name. The ints that hold a kind or a scope are the server's
// codes, which the library only carries.

#include "records/Unset.h"
#include "records/orders/OrderSetting.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bson {
class BSONElement;
class BSONObjBuilder;
} // namespace bson

namespace pqservice {

struct CMultiProductRule {
    std::string m_strCode1;
    std::string m_strCode2;
    int m_eRestriction = 0;
};

struct CComplianceConfig {
    std::map<std::string, std::vector<std::string>> m_mapSingleProduct;
    bool m_bAllowAllInstruments = false;
    std::vector<CMultiProductRule> m_vMultiProduct;
};

struct CComplianceLimit {
    std::string m_strProductID;
    int m_nWarnOpen = 0;
    int m_nMaxOpen = 0;
    int m_nWarnWithdraw = 0;
    int m_nMaxWithdraw = 0;
    int m_nWarnPosition = 0;
    int m_nMaxPosition = 0;
};

struct CStopSetting {
    std::string m_strInstrumentID;
    bool m_bStopProfit = false;
    double m_dStopProfitValue = kUnsetDouble;
    COrderSetting m_settingStopProfit;
    bool m_bStopLoss = false;
    double m_dStopLossValue = kUnsetDouble;
    COrderSetting m_settingStopLoss;
};

struct CValidTimeRange {
    bool m_bDateEnabled = false;
    std::string m_startDate;
    std::string m_endDate;
    bool m_bTimeEnabled = false;
    std::string m_startTime;
    std::string m_endTime;
};

struct CValueRange {
    int m_valueType = kUnsetInt;
    double m_min = kUnsetDouble;
    int m_compMinType = -1;
    double m_max = kUnsetDouble;
    int m_compMaxType = -1;
};

struct CRuleIndex {
    int m_nID = kUnsetInt;
    int m_nIndexID = kUnsetInt;
    int m_nScope = 0;
    double m_dWeight = kUnsetDouble;
    int m_nAdjustPriority = kUnsetInt;
    std::string name;
};

struct CRuleCondition {
    bool m_bEnabled = false;
    std::vector<CRuleIndex> m_value;
    CValueRange m_limitRange;
};

struct CNetValueGrade {
    bool m_enableGrade = false;
    CValueRange m_valueRange;
    CValueRange m_limitRange;
};

struct CNetValueConfig {
    std::vector<CNetValueGrade> m_valueRates;
    bool m_bEnableForbid = false;
    bool m_bEnableWarn = false;
    double m_dWarn = kUnsetDouble;
};

struct CAssetsRiskRule {
    int m_nID = kUnsetInt;
    int m_type = kUnsetInt;
    CValidTimeRange m_validTimeRange;
    CRuleCondition m_condition;
    bool m_randomDeduce = false;
    bool m_randomAppend = false;
    int m_randomDeduceInterval = kUnsetInt;
    int m_pollingInterval = kUnsetInt;
    std::string m_description;
    int m_limitType = 0;
    std::vector<CRuleIndex> m_numerator;
    std::vector<CRuleIndex> m_denominator;
    CNetValueConfig m_netValueConfig;
};

struct CRiskControlConfig {
    std::vector<CComplianceLimit> m_compliances;
    std::vector<CStopSetting> m_stops;
    std::vector<CAssetsRiskRule> m_assetsRCs;
};

struct CFtConfigAccount {
    std::string m_strIdcName;
    std::string m_strQuoteIdcName;
    int m_eAuthType = 1;
    std::string m_strAuthID;
    std::string m_strSubAccountID;
    double m_dInitMoney = kUnsetDouble;
    double m_dOtherBalance = kUnsetDouble;
    int m_nTradingWeight = kUnsetInt;
    std::string m_strOpenDate;
    CComplianceConfig m_compliance;
    CRiskControlConfig m_riskControl;
    bool m_bEnable = true;
    double m_dFinMaxQuota = 0.0;
    double m_dSloMaxQuota = 0.0;
    double m_dBalanceValue = 0.0;
};

/// A sub-object with every member, down through the nested structs.
void appendValue(std::string_view name, bson::BSONObjBuilder& builder, const CFtConfigAccount& config);

/// Reads the members that the object has over the struct's. Any other element leaves the struct alone.
void readValue(const bson::BSONElement& element, CFtConfigAccount& config);

} // namespace pqservice
