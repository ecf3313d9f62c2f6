// The public structs on their own: what their constructors set, and what the converters copy into them.

#include "KvTraderOrders.h"
#include "api/Dirty.h"
#include "bson/BSONObjBuilder.h"
#include "implement/Convert.h"
#include "records/Forms.h"
#include "records/Registration.h"
#include "records/TypeRegistry.h"

#include <functional>
#include <string>
#include <string_view>
#include <tuple>

#include <gmock/gmock.h>

namespace support {
namespace {

using namespace pqservice;

TEST(Structs, ConstructorsLeaveNothingUnset) {
    const Dirty<kvi::CGroupOrder> group;
    EXPECT_EQ(group->m_nOrderNum, 0);
    for (int i = 0; i < kvi::kMaxGroupEntries; ++i) {
        ASSERT_EQ(std::tuple(group->m_strMarketList[i][0], group->m_strInstrumentList[i][0], group->m_nVolumeList[i]),
                  std::tuple('\0', '\0', 0))
            << "entry " << i;
    }
    const kvi::CAlgorithmOrder& settings = group->m_orderParam;
    EXPECT_EQ(std::tuple(settings.m_dPlaceOrderInterval, settings.m_dWithdrawOrderInterval, settings.m_nMaxOrderCount,
                         settings.m_eSingleVolumeType, settings.m_ePriceType, settings.m_nHedgeFlag,
                         settings.m_eOverFreqOrderMode),
              std::tuple(30.0, 30.0, 300, 5, 14, 49, 0));
    EXPECT_EQ(Dirty<kvi::COrdinaryOrder>()->m_dReserved, 0);

    const Dirty<kvi::COrderDetail> order;
    EXPECT_EQ(std::tuple(order->m_nCommandID, order->m_nVolumeTraded, order->m_nVolumeTotalOriginal,
                         order->m_dLimitPrice, order->m_dTradedPrice, order->m_nOrderStatus, order->m_eEntrustType,
                         order->m_strAccountID[0], order->m_strErrorMsg[0]),
              std::tuple(-1, kvi::kUnsetInt, kvi::kUnsetInt, kvi::kUnsetDouble, kvi::kUnsetDouble, 58, 48, '\0', '\0'));
    EXPECT_TRUE(Dirty<kvi::CPositionDetail>()->m_bIsToday);
    EXPECT_TRUE(Dirty<kvi::CPositionStatics>()->m_bIsToday);
}

/// A record by name with a value of its own in every plain member, and in those of the records it points to: ints
/// count up, doubles lie between them, texts name their number, and bools are false. Containers stay empty.
bson::BSONObj filledDocument(int typeId, int& last) {
    bson::BSONObjBuilder document;
    document.append(kByNameTypeKey, typeId);
    for (const FieldInfo& field : TypeRegistry::instance().typeInfos().at(typeId).get().m_vFieldList) {
        const std::string name(field.m_strFieldName);
        const int value = ++last;
        switch (field.m_nTypeCode) {
        case TypeCode::Bool:
            document.append(name, false);
            break;
        case TypeCode::Int:
        case TypeCode::Enum:
            document.append(name, value);
            break;
        case TypeCode::Long:
            document.append(name, static_cast<long long>(value));
            break;
        case TypeCode::Double:
            document.append(name, value + 0.5);
            break;
        case TypeCode::String:
            document.append(name, "v" + std::to_string(value));
            break;
        case TypeCode::Object:
            if (field.m_nNestedTypeId != kNoTypeId) {
                document.append(name, filledDocument(field.m_nNestedTypeId, last));
            }
            break;
        default:
            break;
        }
    }
    return document.obj();
}

void expectHolds(bool value, const bson::BSONElement& source) {
    EXPECT_EQ(value, source.boolean());
}

void expectHolds(int value, const bson::BSONElement& source) {
    EXPECT_EQ(value, source.numberInt());
}

void expectHolds(double value, const bson::BSONElement& source) {
    EXPECT_EQ(value, source.numberDouble());
}

template <std::size_t Width>
void expectHolds(const char (&text)[Width], const bson::BSONElement& source) {
    EXPECT_EQ(std::string_view(text), source.string().substr(0, Width - 1));
}

template <class Value>
bool isDefault(const Value& value, const Value& initial) {
    return value == initial;
}

template <std::size_t Width>
bool isDefault(const char (&text)[Width], const char (&initial)[Width]) {
    return std::string_view(text) == std::string_view(initial);
}

/// One field of a struct, and the member of the record by name that it comes from; none for a field that keeps its
/// default.
template <class Struct>
class Copied {
public:
    template <class Value>
    Copied(std::string_view name, std::string_view source, Value Struct::*field)
        : m_name(name), m_source(source),
          m_expect([field](const Struct& out, const bson::BSONElement& in) { expectHolds(out.*field, in); }),
          m_expectDefault([field](const Struct& out) { EXPECT_TRUE(isDefault(out.*field, Struct().*field)); }) {}

    void expectIn(const Struct& out, const bson::BSONObj& record) const {
        SCOPED_TRACE(std::string(m_name));
        if (m_source.empty()) {
            m_expectDefault(out);
            return;
        }
        const bson::BSONElement source = record.getFieldDotted(m_source);
        ASSERT_FALSE(source.eoo()) << m_source;
        m_expect(out, source);
    }

private:
    std::string_view m_name;
    std::string_view m_source;
    std::function<void(const Struct&, const bson::BSONElement&)> m_expect;
    std::function<void(const Struct&)> m_expectDefault;
};

template <class Record, class Struct>
void expectConverted(std::initializer_list<Copied<Struct>> fields) {
    int last = 0;
    const bson::BSONObj document = filledDocument(Record::kTypeId, last);
    const IDataPtr record = TypeRegistry::instance().createFromBson(document);
    ASSERT_NE(dynamic_cast<const Record*>(record.get()), nullptr);
    Struct out;
    kvi::convert(static_cast<const Record&>(*record), out);
    for (const Copied<Struct>& field : fields) {
        field.expectIn(out, document);
    }
}

// A field that comes from the record's member of the same name, from elsewhere in the record, or from nowhere. List
// every field of the struct, in its order.
#define SAME(field) Copied<S>(#field, #field, &S::field)
#define FROM(field, source) Copied<S>(#field, source, &S::field)
#define KEPT(field) Copied<S>(#field, "", &S::field)
#define ACCOUNT_KEY FROM(m_strAccountID, "m_accountInfo.m_strSubAccount")
#define COMMAND_ID FROM(m_nCommandID, "m_kvTag.m_nCommandID")

struct Conversions : testing::Test {
    Conversions() { registerAllTypes(); }
};

// clang-format off

TEST_F(Conversions, OrdersAndErrors) {
    {
        using S = kvi::COrderInfo;
        expectConverted<COrderCommand, S>({
            SAME(m_nID), SAME(m_startTime), SAME(m_endTime), SAME(m_eStatus), SAME(m_dDeltNum), SAME(m_strMsg),
            KEPT(m_strReserved)});
    }
    {
        using S = kvi::COrderDetail;
        expectConverted<COrderDetail, S>({
            ACCOUNT_KEY, SAME(m_strExchangeID), SAME(m_strProductID), SAME(m_strInstrumentID), SAME(m_dLimitPrice),
            SAME(m_strOrderSysID), SAME(m_nVolumeTraded), SAME(m_nVolumeTotalOriginal), SAME(m_dFrozenMargin),
            SAME(m_dFrozenCommission), SAME(m_dTradedPrice), SAME(m_dTradeAmount), SAME(m_nErrorID),
            SAME(m_strErrorMsg), SAME(m_strInsertDate), SAME(m_strInsertTime), COMMAND_ID, SAME(m_nOrderPriceType),
            SAME(m_nDirection), SAME(m_nOffsetFlag), SAME(m_nHedgeFlag), SAME(m_nOrderSubmitStatus),
            SAME(m_nOrderStatus), SAME(m_eEntrustType)});
    }
    {
        using S = kvi::CDealDetail;
        expectConverted<CDealDetail, S>({
            ACCOUNT_KEY, SAME(m_strExchangeID), SAME(m_strProductID), SAME(m_strInstrumentID), SAME(m_strTradeID),
            SAME(m_strOrderSysID), SAME(m_dPrice), SAME(m_nVolume), SAME(m_strTradeDate), SAME(m_strTradeTime),
            SAME(m_dComssion), SAME(m_dTradeAmount), COMMAND_ID, SAME(m_nDirection), SAME(m_nOffsetFlag),
            SAME(m_nHedgeFlag), SAME(m_nOrderPriceType), SAME(m_eEntrustType)});
    }
    {
        using S = kvi::COrderError;
        expectConverted<COrderError, S>({
            ACCOUNT_KEY, FROM(m_nErrorID, "ErrorID"), FROM(m_strErrorMsg, "ErrorMsg"), COMMAND_ID});
    }
    {
        using S = kvi::CCancelError;
        expectConverted<CCancelError, S>({
            ACCOUNT_KEY, FROM(m_nErrorID, "ErrorID"), FROM(m_strErrorMsg, "ErrorMsg"), COMMAND_ID});
    }
}

TEST_F(Conversions, FundsAndPrices) {
    {
        using S = kvi::CAccountDetail;
        expectConverted<CAccountDetail, S>({
            ACCOUNT_KEY, SAME(m_strStatus), SAME(m_strTradingDate), SAME(m_dFrozenMargin), SAME(m_dFrozenCash),
            SAME(m_dFrozenCommission), SAME(m_dRisk), SAME(m_dPreBalance), SAME(m_dBalance), SAME(m_dAvailable),
            SAME(m_dCommission), SAME(m_dPositionProfit), SAME(m_dCloseProfit), SAME(m_dCurrMargin),
            SAME(m_dInstrumentValue), SAME(m_dDeposit), SAME(m_dWithdraw), SAME(m_dCredit), SAME(m_dMortgage),
            KEPT(m_dReserved)});
    }
    {
        using S = kvi::CCreditAccountDetail;
        expectConverted<CCreditAccountDetail, S>({
            SAME(m_dPerAssurescaleValue), SAME(m_dEnableBailBalance), SAME(m_dUsedBailBalance),
            SAME(m_dAssureEnbuyBalance), SAME(m_dFinEnbuyBalance), SAME(m_dSloEnrepaidBalance),
            SAME(m_dFinEnrepaidBalance), SAME(m_dFinMaxQuota), SAME(m_dFinEnableQuota), SAME(m_dFinUsedQuota),
            SAME(m_dFinUsedBail), SAME(m_dFinCompactBalance), SAME(m_dFinCompactFare), SAME(m_dFinCompactInterest),
            SAME(m_dFinMarketValue), SAME(m_dFinIncome), SAME(m_dSloMaxQuota), SAME(m_dSloEnableQuota),
            SAME(m_dSloUsedQuota), SAME(m_dSloUsedBail), SAME(m_dSloCompactBalance), SAME(m_dSloCompactFare),
            SAME(m_dSloCompactInterest), SAME(m_dSloMarketValue), SAME(m_dSloIncome), SAME(m_dOtherFare),
            SAME(m_dUnderlyMarketValue), SAME(m_dFinEnableBalance), SAME(m_dDiffEnableBailBalance),
            SAME(m_dBuySecuRepayFrozenMargin), SAME(m_dBuySecuRepayFrozenCommission)});
    }
    {
        using S = kvi::CNetValue;
        expectConverted<CProductNetValue, S>({
            SAME(m_nProductId), SAME(m_nTypes), SAME(m_dTotalNetValue), SAME(m_dNetValue), SAME(m_dBNetValue),
            SAME(m_nUpdateTime)});
    }
    {
        using S = kvi::CPriceData;
        expectConverted<CPriceData, S>({
            SAME(m_strTradingDay), SAME(m_strExchangeID), SAME(m_strInstrumentID), SAME(m_strInstrumentName),
            SAME(m_strExchangeInstID), SAME(m_dLastPrice), SAME(m_dUpDown), SAME(m_dUpDownRate),
            SAME(m_dAveragePrice), SAME(m_nVolume), SAME(m_dTurnover), SAME(m_dPreClosePrice),
            SAME(m_dPreSettlementPrice), SAME(m_dPreOpenInterest), SAME(m_dOpenInterest), SAME(m_dSettlementPrice),
            SAME(m_dOpenPrice), SAME(m_dHighestPrice), SAME(m_dLowestPrice), SAME(m_dClosePrice),
            SAME(m_dUpperLimitPrice), SAME(m_dLowerLimitPrice), SAME(m_dPreDelta), SAME(m_dCurrDelta),
            SAME(m_strUpdateTime), SAME(m_nUpdateMillisec),
            SAME(m_dBidPrice1), SAME(m_nBidVolume1), SAME(m_dAskPrice1), SAME(m_nAskVolume1),
            SAME(m_dBidPrice2), SAME(m_nBidVolume2), SAME(m_dAskPrice2), SAME(m_nAskVolume2),
            SAME(m_dBidPrice3), SAME(m_nBidVolume3), SAME(m_dAskPrice3), SAME(m_nAskVolume3),
            SAME(m_dBidPrice4), SAME(m_nBidVolume4), SAME(m_dAskPrice4), SAME(m_nAskVolume4),
            SAME(m_dBidPrice5), SAME(m_nBidVolume5), SAME(m_dAskPrice5), SAME(m_nAskVolume5),
            SAME(m_dPrePrice)});
    }
}

TEST_F(Conversions, PositionsAndContracts) {
    {
        using S = kvi::CPositionDetail;
        expectConverted<CPositionDetail, S>({
            ACCOUNT_KEY, SAME(m_strExchangeID), SAME(m_strProductID), SAME(m_strInstrumentID), SAME(m_strOpenDate),
            SAME(m_strTradeID), SAME(m_nVolume), SAME(m_dOpenPrice), SAME(m_strTradingDay), SAME(m_dMargin),
            SAME(m_dOpenCost), SAME(m_dSettlementPrice), SAME(m_nCloseVolume), SAME(m_dCloseAmount),
            SAME(m_dFloatProfit), SAME(m_dCloseProfit), SAME(m_dMarketValue), SAME(m_dPositionCost),
            SAME(m_dPositionProfit), SAME(m_dLastSettlementPrice), SAME(m_dInstrumentValue), SAME(m_bIsToday),
            COMMAND_ID, SAME(m_nFrozenVolume), SAME(m_nCanUseVolume), SAME(m_nOnRoadVolume),
            SAME(m_nYesterdayVolume), SAME(m_dLastPrice), SAME(m_nHedgeFlag), SAME(m_nDirection)});
    }
    {
        using S = kvi::CPositionStatics;
        expectConverted<CPositionStatics, S>({
            ACCOUNT_KEY, SAME(m_strExchangeID), SAME(m_strProductID), SAME(m_strInstrumentID), SAME(m_bIsToday),
            SAME(m_nPosition), SAME(m_dOpenCost), SAME(m_dPositionCost), SAME(m_dAvgPrice), SAME(m_dPositionProfit),
            SAME(m_dFloatProfit), SAME(m_dOpenPrice), SAME(m_nCanCloseVol), SAME(m_dUsedMargin),
            SAME(m_dUsedCommission), SAME(m_dFrozenMargin), SAME(m_dFrozenCommission), SAME(m_dInstrumentValue),
            SAME(m_nOpenTimes), SAME(m_nOpenVolume), SAME(m_nCancelTimes), SAME(m_nFrozenVolume),
            SAME(m_nCanUseVolume), SAME(m_nOnRoadVolume), SAME(m_nYesterdayVolume), SAME(m_dSettlementPrice),
            SAME(m_dProfitRate), SAME(m_nDirection), SAME(m_nHedgeFlag)});
    }
    {
        using S = kvi::CStkSubjects;
        expectConverted<CStkSubjects, S>({
            SAME(m_strAccountID), SAME(m_strExchangeID), SAME(m_strInstrumentID), SAME(m_dSloRatio),
            SAME(m_eSloStatus), SAME(m_nEnableAmount), SAME(m_dFinRatio), SAME(m_eFinStatus), SAME(m_dAssureRatio),
            SAME(m_eAssureStatus), SAME(m_dFinRate), SAME(m_dSloRate), SAME(m_dFinPenaltyRate),
            SAME(m_dSloPenaltyRate)});
    }
    {
        using S = kvi::CStkCompacts;
        expectConverted<CStkCompacts, S>({
            ACCOUNT_KEY, SAME(m_strExchangeID), SAME(m_strInstrumentID), SAME(m_nOpenDate), SAME(m_strCompactId),
            SAME(m_dCrdtRatio), SAME(m_strEntrustNo), SAME(m_dEntrustPrice), SAME(m_nEntrustVol),
            SAME(m_nBusinessVol), SAME(m_dBusinessBalance), SAME(m_dBusinessFare), SAME(m_eCompactType),
            SAME(m_eCompactStatus), SAME(m_dRealCompactBalance), SAME(m_nRealCompactVol), SAME(m_dRealCompactFare),
            SAME(m_dRealCompactInterest), SAME(m_dRepaidInterest), SAME(m_nRepaidVol), SAME(m_dRepaidBalance),
            SAME(m_dCompactInterest), SAME(m_dUsedBailBalance), SAME(m_dYearRate), SAME(m_nRetEndDate),
            SAME(m_strDateClear), SAME(m_dPrice), SAME(m_nOpenTime), SAME(m_nCancelVol), SAME(m_nOrderPriceType),
            SAME(m_nOffsetFlag)});
    }
    {
        using S = kvi::CCoveredStockPosition;
        expectConverted<CCoveredStockPosition, S>({
            ACCOUNT_KEY, SAME(m_strExchangeID), SAME(m_strExchangeName), SAME(m_strInstrumentID),
            SAME(m_strInstrumentName), SAME(m_totalVol), SAME(m_lockVol), SAME(m_unlockVol)});
    }
}

// clang-format on

} // namespace
} // namespace support
