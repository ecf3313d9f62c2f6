// What a compiled application relies on: the size, alignment, fields and defaults of every exported struct, and the
// slots of the virtual functions of the two classes. The numbers are worked out from the declarations by the rules of
// the x86-64 ABI (a type is aligned to its size, a struct to its largest member), never read back from the compiler, so
// that a field moved, retyped or given another default fails here, as does a virtual function inserted anywhere.

#include "KvTraderApi.h"
#include "api/Dirty.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

namespace support {
namespace {

/// Stands for an empty text, or for a list whose entries are all zero.
constexpr struct Zeros {
} kZeros;

/// Stands for the defaults of a struct member's own table.
constexpr struct OwnDefaults {
} kOwnDefaults;

template <class Value>
bool holds(const Value& value, std::type_identity_t<Value> initial) {
    return value == initial;
}

template <class Array>
requires std::is_array_v<Array>
bool holds(const Array& array, Zeros) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&array);
    return std::all_of(bytes, bytes + sizeof array, [](unsigned char byte) { return byte == 0; });
}

bool holds(const kvi::CAlgorithmOrder& order, OwnDefaults);

/// A field as declared: where it is, of what type, and what the constructor puts in it.
template <class Struct>
struct Field {
    std::string_view name;
    std::size_t offset;
    std::size_t actualOffset;
    bool hasType;
    std::function<bool(const Struct&)> holdsDefault;
};

template <class Type, class Struct, class Declared, class Initial>
Field<Struct> field(std::string_view name, std::size_t offset, std::size_t actualOffset, Declared Struct::*member,
                    Initial initial) {
    return {name, offset, actualOffset, std::is_same_v<Declared, Type>,
            [member, initial](const Struct& made) { return holds(made.*member, initial); }};
}

#define FIELD(member, Type, offset, initial) field<Type>(#member, offset, offsetof(S, member), &S::member, initial)

template <class Struct>
void expectLayout(std::size_t size, std::size_t alignment, const std::vector<Field<Struct>>& fields) {
    SCOPED_TRACE(typeid(Struct).name());
    EXPECT_EQ(sizeof(Struct), size);
    EXPECT_EQ(alignof(Struct), alignment);
    EXPECT_TRUE(std::is_standard_layout_v<Struct> && !std::is_polymorphic_v<Struct>);
    const Dirty<Struct> made;
    for (const Field<Struct>& field : fields) {
        EXPECT_EQ(field.actualOffset, field.offset) << field.name;
        EXPECT_TRUE(field.hasType) << field.name;
        EXPECT_TRUE(field.holdsDefault(*made)) << field.name;
    }
}

// clang-format off

const std::vector<Field<kvi::CAlgorithmOrder>>& algorithmOrderFields() {
    using S = kvi::CAlgorithmOrder;
    static const std::vector<Field<S>> fields = {
        FIELD(m_strAccountID, char[32], 0, kZeros),
        FIELD(m_strMarket, char[32], 32, kZeros),
        FIELD(m_strInstrument, char[32], 64, kZeros),
        FIELD(m_dPrice, double, 96, DBL_MAX),
        FIELD(m_dSuperPrice, double, 104, 0.0),
        FIELD(m_nSuperPriceStart, int, 112, 0),
        FIELD(m_dPriceRangeRate, double, 120, DBL_MAX),
        FIELD(m_nVolume, int, 128, INT_MAX),
        FIELD(m_dSingleVolumeRate, double, 136, DBL_MAX),
        FIELD(m_nSingleNumMin, int, 144, INT_MAX),
        FIELD(m_nSingleNumMax, int, 148, INT_MAX),
        FIELD(m_nLastVolumeMin, int, 152, INT_MAX),
        FIELD(m_dPlaceOrderInterval, double, 160, 30.0),
        FIELD(m_dWithdrawOrderInterval, double, 168, 30.0),
        FIELD(m_nMaxOrderCount, int, 176, 300),
        FIELD(m_nValidTimeStart, int, 180, INT_MAX),
        FIELD(m_nValidTimeEnd, int, 184, INT_MAX),
        FIELD(m_eOperationType, int, 188, 0),
        FIELD(m_eSingleVolumeType, int, 192, 5),
        FIELD(m_ePriceType, int, 196, 14),
        FIELD(m_nHedgeFlag, int, 200, 49),
        FIELD(m_eOverFreqOrderMode, int, 204, 0),
    };
    return fields;
}

bool holds(const kvi::CAlgorithmOrder& order, OwnDefaults) {
    const auto& fields = algorithmOrderFields();
    return std::all_of(fields.begin(), fields.end(), [&](const auto& field) { return field.holdsDefault(order); });
}

TEST(Abi, EachStructKeepsItsLayoutAndItsDefaults) {
    {
        using S = kvi::CAccountDetail;
        expectLayout<S>(216, 8, {
            FIELD(m_strAccountID, char[32], 0, kZeros),
            FIELD(m_strStatus, char[32], 32, kZeros),
            FIELD(m_strTradingDate, char[16], 64, kZeros),
            FIELD(m_dFrozenMargin, double, 80, DBL_MAX),
            FIELD(m_dFrozenCash, double, 88, DBL_MAX),
            FIELD(m_dFrozenCommission, double, 96, DBL_MAX),
            FIELD(m_dRisk, double, 104, DBL_MAX),
            FIELD(m_dPreBalance, double, 112, 0.0),
            FIELD(m_dBalance, double, 120, DBL_MAX),
            FIELD(m_dAvailable, double, 128, DBL_MAX),
            FIELD(m_dCommission, double, 136, DBL_MAX),
            FIELD(m_dPositionProfit, double, 144, DBL_MAX),
            FIELD(m_dCloseProfit, double, 152, DBL_MAX),
            FIELD(m_dCurrMargin, double, 160, DBL_MAX),
            FIELD(m_dInstrumentValue, double, 168, 0.0),
            FIELD(m_dDeposit, double, 176, 0.0),
            FIELD(m_dWithdraw, double, 184, 0.0),
            FIELD(m_dCredit, double, 192, 0.0),
            FIELD(m_dMortgage, double, 200, 0.0),
            FIELD(m_dReserved, double, 208, 0.0),
        });
    }
    {
        using S = kvi::CCreditAccountDetail;
        expectLayout<S>(248, 8, {
            FIELD(m_dPerAssurescaleValue, double, 0, DBL_MAX),
            FIELD(m_dEnableBailBalance, double, 8, DBL_MAX),
            FIELD(m_dUsedBailBalance, double, 16, DBL_MAX),
            FIELD(m_dAssureEnbuyBalance, double, 24, DBL_MAX),
            FIELD(m_dFinEnbuyBalance, double, 32, 0.0),
            FIELD(m_dSloEnrepaidBalance, double, 40, DBL_MAX),
            FIELD(m_dFinEnrepaidBalance, double, 48, DBL_MAX),
            FIELD(m_dFinMaxQuota, double, 56, DBL_MAX),
            FIELD(m_dFinEnableQuota, double, 64, DBL_MAX),
            FIELD(m_dFinUsedQuota, double, 72, DBL_MAX),
            FIELD(m_dFinUsedBail, double, 80, DBL_MAX),
            FIELD(m_dFinCompactBalance, double, 88, 0.0),
            FIELD(m_dFinCompactFare, double, 96, 0.0),
            FIELD(m_dFinCompactInterest, double, 104, 0.0),
            FIELD(m_dFinMarketValue, double, 112, 0.0),
            FIELD(m_dFinIncome, double, 120, 0.0),
            FIELD(m_dSloMaxQuota, double, 128, 0.0),
            FIELD(m_dSloEnableQuota, double, 136, DBL_MAX),
            FIELD(m_dSloUsedQuota, double, 144, DBL_MAX),
            FIELD(m_dSloUsedBail, double, 152, DBL_MAX),
            FIELD(m_dSloCompactBalance, double, 160, DBL_MAX),
            FIELD(m_dSloCompactFare, double, 168, 0.0),
            FIELD(m_dSloCompactInterest, double, 176, 0.0),
            FIELD(m_dSloMarketValue, double, 184, 0.0),
            FIELD(m_dSloIncome, double, 192, 0.0),
            FIELD(m_dOtherFare, double, 200, 0.0),
            FIELD(m_dUnderlyMarketValue, double, 208, 0.0),
            FIELD(m_dFinEnableBalance, double, 216, 0.0),
            FIELD(m_dDiffEnableBailBalance, double, 224, 0.0),
            FIELD(m_dBuySecuRepayFrozenMargin, double, 232, 0.0),
            FIELD(m_dBuySecuRepayFrozenCommission, double, 240, 0.0),
        });
    }
    {
        using S = kvi::CNetValue;
        expectLayout<S>(40, 8, {
            FIELD(m_nProductId, int, 0, INT_MAX),
            FIELD(m_nTypes, int, 4, INT_MAX),
            FIELD(m_dTotalNetValue, double, 8, DBL_MAX),
            FIELD(m_dNetValue, double, 16, DBL_MAX),
            FIELD(m_dBNetValue, double, 24, DBL_MAX),
            FIELD(m_nUpdateTime, int, 32, INT_MAX),
        });
    }
    {
        using S = kvi::COrderInfo;
        expectLayout<S>(312, 8, {
            FIELD(m_nID, int, 0, -1),
            FIELD(m_startTime, int, 4, INT_MAX),
            FIELD(m_endTime, int, 8, INT_MAX),
            FIELD(m_eStatus, int, 12, -1),
            FIELD(m_dDeltNum, double, 16, 0.0),
            FIELD(m_strMsg, char[256], 24, kZeros),
            FIELD(m_strReserved, char[32], 280, kZeros),
        });
    }
    {
        using S = kvi::COrderDetail;
        expectLayout<S>(536, 8, {
            FIELD(m_strAccountID, char[32], 0, kZeros),
            FIELD(m_strExchangeID, char[16], 32, kZeros),
            FIELD(m_strProductID, char[32], 48, kZeros),
            FIELD(m_strInstrumentID, char[32], 80, kZeros),
            FIELD(m_dLimitPrice, double, 112, DBL_MAX),
            FIELD(m_strOrderSysID, char[32], 120, kZeros),
            FIELD(m_nVolumeTraded, int, 152, INT_MAX),
            FIELD(m_nVolumeTotalOriginal, int, 156, INT_MAX),
            FIELD(m_dFrozenMargin, double, 160, 0.0),
            FIELD(m_dFrozenCommission, double, 168, 0.0),
            FIELD(m_dTradedPrice, double, 176, DBL_MAX),
            FIELD(m_dTradeAmount, double, 184, 0.0),
            FIELD(m_nErrorID, int, 192, 0),
            FIELD(m_strErrorMsg, char[256], 196, kZeros),
            FIELD(m_strInsertDate, char[16], 452, kZeros),
            FIELD(m_strInsertTime, char[32], 468, kZeros),
            FIELD(m_nCommandID, int, 500, -1),
            FIELD(m_nOrderPriceType, int, 504, 0),
            FIELD(m_nDirection, int, 508, 0),
            FIELD(m_nOffsetFlag, int, 512, 0),
            FIELD(m_nHedgeFlag, int, 516, 0),
            FIELD(m_nOrderSubmitStatus, int, 520, 0),
            FIELD(m_nOrderStatus, int, 524, 58),
            FIELD(m_eEntrustType, int, 528, 48),
        });
    }
    {
        using S = kvi::CDealDetail;
        expectLayout<S>(280, 8, {
            FIELD(m_strAccountID, char[32], 0, kZeros),
            FIELD(m_strExchangeID, char[16], 32, kZeros),
            FIELD(m_strProductID, char[32], 48, kZeros),
            FIELD(m_strInstrumentID, char[32], 80, kZeros),
            FIELD(m_strTradeID, char[32], 112, kZeros),
            FIELD(m_strOrderSysID, char[32], 144, kZeros),
            FIELD(m_dPrice, double, 176, DBL_MAX),
            FIELD(m_nVolume, int, 184, INT_MAX),
            FIELD(m_strTradeDate, char[16], 188, kZeros),
            FIELD(m_strTradeTime, char[32], 204, kZeros),
            FIELD(m_dComssion, double, 240, 0.0),
            FIELD(m_dTradeAmount, double, 248, 0.0),
            FIELD(m_nCommandID, int, 256, INT_MAX),
            FIELD(m_nDirection, int, 260, 0),
            FIELD(m_nOffsetFlag, int, 264, 0),
            FIELD(m_nHedgeFlag, int, 268, 0),
            FIELD(m_nOrderPriceType, int, 272, 0),
            FIELD(m_eEntrustType, int, 276, 48),
        });
    }
    {
        using S = kvi::CPositionDetail;
        expectLayout<S>(328, 8, {
            FIELD(m_strAccountID, char[32], 0, kZeros),
            FIELD(m_strExchangeID, char[16], 32, kZeros),
            FIELD(m_strProductID, char[32], 48, kZeros),
            FIELD(m_strInstrumentID, char[32], 80, kZeros),
            FIELD(m_strOpenDate, char[16], 112, kZeros),
            FIELD(m_strTradeID, char[32], 128, kZeros),
            FIELD(m_nVolume, int, 160, 0),
            FIELD(m_dOpenPrice, double, 168, 0.0),
            FIELD(m_strTradingDay, char[16], 176, kZeros),
            FIELD(m_dMargin, double, 192, DBL_MAX),
            FIELD(m_dOpenCost, double, 200, 0.0),
            FIELD(m_dSettlementPrice, double, 208, DBL_MAX),
            FIELD(m_nCloseVolume, int, 216, 0),
            FIELD(m_dCloseAmount, double, 224, 0.0),
            FIELD(m_dFloatProfit, double, 232, DBL_MAX),
            FIELD(m_dCloseProfit, double, 240, DBL_MAX),
            FIELD(m_dMarketValue, double, 248, 0.0),
            FIELD(m_dPositionCost, double, 256, DBL_MAX),
            FIELD(m_dPositionProfit, double, 264, DBL_MAX),
            FIELD(m_dLastSettlementPrice, double, 272, 0.0),
            FIELD(m_dInstrumentValue, double, 280, 0.0),
            FIELD(m_bIsToday, bool, 288, true),
            FIELD(m_nCommandID, int, 292, INT_MAX),
            FIELD(m_nFrozenVolume, int, 296, 0),
            FIELD(m_nCanUseVolume, int, 300, 0),
            FIELD(m_nOnRoadVolume, int, 304, 0),
            FIELD(m_nYesterdayVolume, int, 308, 0),
            FIELD(m_dLastPrice, double, 312, DBL_MAX),
            FIELD(m_nHedgeFlag, int, 320, 0),
            FIELD(m_nDirection, int, 324, 0),
        });
    }
    {
        using S = kvi::CPositionStatics;
        expectLayout<S>(272, 8, {
            FIELD(m_strAccountID, char[32], 0, kZeros),
            FIELD(m_strExchangeID, char[16], 32, kZeros),
            FIELD(m_strProductID, char[32], 48, kZeros),
            FIELD(m_strInstrumentID, char[32], 80, kZeros),
            FIELD(m_bIsToday, bool, 112, true),
            FIELD(m_nPosition, int, 116, 0),
            FIELD(m_dOpenCost, double, 120, 0.0),
            FIELD(m_dPositionCost, double, 128, 0.0),
            FIELD(m_dAvgPrice, double, 136, DBL_MAX),
            FIELD(m_dPositionProfit, double, 144, 0.0),
            FIELD(m_dFloatProfit, double, 152, 0.0),
            FIELD(m_dOpenPrice, double, 160, DBL_MAX),
            FIELD(m_nCanCloseVol, int, 168, INT_MAX),
            FIELD(m_dUsedMargin, double, 176, 0.0),
            FIELD(m_dUsedCommission, double, 184, 0.0),
            FIELD(m_dFrozenMargin, double, 192, 0.0),
            FIELD(m_dFrozenCommission, double, 200, 0.0),
            FIELD(m_dInstrumentValue, double, 208, 0.0),
            FIELD(m_nOpenTimes, int, 216, 0),
            FIELD(m_nOpenVolume, int, 220, 0),
            FIELD(m_nCancelTimes, int, 224, 0),
            FIELD(m_nFrozenVolume, int, 228, 0),
            FIELD(m_nCanUseVolume, int, 232, 0),
            FIELD(m_nOnRoadVolume, int, 236, 0),
            FIELD(m_nYesterdayVolume, int, 240, 0),
            FIELD(m_dSettlementPrice, double, 248, DBL_MAX),
            FIELD(m_dProfitRate, double, 256, DBL_MAX),
            FIELD(m_nDirection, int, 264, 0),
            FIELD(m_nHedgeFlag, int, 268, 0),
        });
    }
    {
        using S = kvi::COrderError;
        expectLayout<S>(296, 4, {
            FIELD(m_strAccountID, char[32], 0, kZeros),
            FIELD(m_nErrorID, int, 32, 0),
            FIELD(m_strErrorMsg, char[256], 36, kZeros),
            FIELD(m_nCommandID, int, 292, -1),
        });
    }
    {
        using S = kvi::CCancelError;
        expectLayout<S>(296, 4, {
            FIELD(m_strAccountID, char[32], 0, kZeros),
            FIELD(m_nErrorID, int, 32, 0),
            FIELD(m_strErrorMsg, char[256], 36, kZeros),
            FIELD(m_nCommandID, int, 292, -1),
        });
    }
    {
        using S = kvi::CPriceData;
        expectLayout<S>(504, 8, {
            FIELD(m_strTradingDay, char[16], 0, kZeros),
            FIELD(m_strExchangeID, char[16], 16, kZeros),
            FIELD(m_strInstrumentID, char[32], 32, kZeros),
            FIELD(m_strInstrumentName, char[64], 64, kZeros),
            FIELD(m_strExchangeInstID, char[16], 128, kZeros),
            FIELD(m_dLastPrice, double, 144, DBL_MAX),
            FIELD(m_dUpDown, double, 152, DBL_MAX),
            FIELD(m_dUpDownRate, double, 160, DBL_MAX),
            FIELD(m_dAveragePrice, double, 168, DBL_MAX),
            FIELD(m_nVolume, int, 176, INT_MAX),
            FIELD(m_dTurnover, double, 184, DBL_MAX),
            FIELD(m_dPreClosePrice, double, 192, DBL_MAX),
            FIELD(m_dPreSettlementPrice, double, 200, DBL_MAX),
            FIELD(m_dPreOpenInterest, double, 208, DBL_MAX),
            FIELD(m_dOpenInterest, double, 216, DBL_MAX),
            FIELD(m_dSettlementPrice, double, 224, DBL_MAX),
            FIELD(m_dOpenPrice, double, 232, DBL_MAX),
            FIELD(m_dHighestPrice, double, 240, DBL_MAX),
            FIELD(m_dLowestPrice, double, 248, DBL_MAX),
            FIELD(m_dClosePrice, double, 256, DBL_MAX),
            FIELD(m_dUpperLimitPrice, double, 264, DBL_MAX),
            FIELD(m_dLowerLimitPrice, double, 272, DBL_MAX),
            FIELD(m_dPreDelta, double, 280, DBL_MAX),
            FIELD(m_dCurrDelta, double, 288, DBL_MAX),
            FIELD(m_strUpdateTime, char[32], 296, kZeros),
            FIELD(m_nUpdateMillisec, int, 328, INT_MAX),
            FIELD(m_dBidPrice1, double, 336, DBL_MAX),
            FIELD(m_nBidVolume1, int, 344, INT_MAX),
            FIELD(m_dAskPrice1, double, 352, DBL_MAX),
            FIELD(m_nAskVolume1, int, 360, INT_MAX),
            FIELD(m_dBidPrice2, double, 368, DBL_MAX),
            FIELD(m_nBidVolume2, int, 376, INT_MAX),
            FIELD(m_dAskPrice2, double, 384, DBL_MAX),
            FIELD(m_nAskVolume2, int, 392, INT_MAX),
            FIELD(m_dBidPrice3, double, 400, DBL_MAX),
            FIELD(m_nBidVolume3, int, 408, INT_MAX),
            FIELD(m_dAskPrice3, double, 416, DBL_MAX),
            FIELD(m_nAskVolume3, int, 424, INT_MAX),
            FIELD(m_dBidPrice4, double, 432, DBL_MAX),
            FIELD(m_nBidVolume4, int, 440, INT_MAX),
            FIELD(m_dAskPrice4, double, 448, DBL_MAX),
            FIELD(m_nAskVolume4, int, 456, INT_MAX),
            FIELD(m_dBidPrice5, double, 464, DBL_MAX),
            FIELD(m_nBidVolume5, int, 472, INT_MAX),
            FIELD(m_dAskPrice5, double, 480, DBL_MAX),
            FIELD(m_nAskVolume5, int, 488, INT_MAX),
            FIELD(m_dPrePrice, double, 496, DBL_MAX),
        });
    }
    {
        using S = kvi::CStkSubjects;
        expectLayout<S>(176, 8, {
            FIELD(m_strAccountID, char[32], 0, kZeros),
            FIELD(m_strExchangeID, char[32], 32, kZeros),
            FIELD(m_strInstrumentID, char[32], 64, kZeros),
            FIELD(m_dSloRatio, double, 96, 0.0),
            FIELD(m_eSloStatus, int, 104, 50),
            FIELD(m_nEnableAmount, int, 108, 0),
            FIELD(m_dFinRatio, double, 112, 0.0),
            FIELD(m_eFinStatus, int, 120, 50),
            FIELD(m_dAssureRatio, double, 128, 0.0),
            FIELD(m_eAssureStatus, int, 136, 50),
            FIELD(m_dFinRate, double, 144, 0.0),
            FIELD(m_dSloRate, double, 152, 0.0),
            FIELD(m_dFinPenaltyRate, double, 160, 0.0),
            FIELD(m_dSloPenaltyRate, double, 168, 0.0),
        });
    }
    {
        using S = kvi::CStkCompacts;
        expectLayout<S>(360, 8, {
            FIELD(m_strAccountID, char[32], 0, kZeros),
            FIELD(m_strExchangeID, char[32], 32, kZeros),
            FIELD(m_strInstrumentID, char[32], 64, kZeros),
            FIELD(m_nOpenDate, int, 96, 0),
            FIELD(m_strCompactId, char[32], 100, kZeros),
            FIELD(m_dCrdtRatio, double, 136, 0.0),
            FIELD(m_strEntrustNo, char[32], 144, kZeros),
            FIELD(m_dEntrustPrice, double, 176, 0.0),
            FIELD(m_nEntrustVol, int, 184, 0),
            FIELD(m_nBusinessVol, int, 188, 0),
            FIELD(m_dBusinessBalance, double, 192, 0.0),
            FIELD(m_dBusinessFare, double, 200, 0.0),
            FIELD(m_eCompactType, int, 208, 32),
            FIELD(m_eCompactStatus, int, 212, 32),
            FIELD(m_dRealCompactBalance, double, 216, 0.0),
            FIELD(m_nRealCompactVol, int, 224, 0),
            FIELD(m_dRealCompactFare, double, 232, 0.0),
            FIELD(m_dRealCompactInterest, double, 240, 0.0),
            FIELD(m_dRepaidInterest, double, 248, 0.0),
            FIELD(m_nRepaidVol, int, 256, 0),
            FIELD(m_dRepaidBalance, double, 264, 0.0),
            FIELD(m_dCompactInterest, double, 272, 0.0),
            FIELD(m_dUsedBailBalance, double, 280, 0.0),
            FIELD(m_dYearRate, double, 288, 0.0),
            FIELD(m_nRetEndDate, int, 296, 0),
            FIELD(m_strDateClear, char[32], 300, kZeros),
            FIELD(m_dPrice, double, 336, 0.0),
            FIELD(m_nOpenTime, int, 344, 0),
            FIELD(m_nCancelVol, int, 348, 0),
            FIELD(m_nOrderPriceType, int, 352, 50),
            FIELD(m_nOffsetFlag, int, 356, -1),
        });
    }
    {
        using S = kvi::CCoveredStockPosition;
        expectLayout<S>(172, 4, {
            FIELD(m_strAccountID, char[32], 0, kZeros),
            FIELD(m_strExchangeID, char[16], 32, kZeros),
            FIELD(m_strExchangeName, char[16], 48, kZeros),
            FIELD(m_strInstrumentID, char[32], 64, kZeros),
            FIELD(m_strInstrumentName, char[64], 96, kZeros),
            FIELD(m_totalVol, int, 160, INT_MAX),
            FIELD(m_lockVol, int, 164, INT_MAX),
            FIELD(m_unlockVol, int, 168, INT_MAX),
        });
    }
    {
        using S = kvi::COrdinaryOrder;
        expectLayout<S>(144, 8, {
            FIELD(m_strAccountID, char[32], 0, kZeros),
            FIELD(m_dPrice, double, 32, DBL_MAX),
            FIELD(m_dSuperPrice, double, 40, 0.0),
            FIELD(m_nVolume, int, 48, INT_MAX),
            FIELD(m_strMarket, char[32], 52, kZeros),
            FIELD(m_strInstrument, char[32], 84, kZeros),
            FIELD(m_ePriceType, int, 116, 0),
            FIELD(m_eOperationType, int, 120, 0),
            FIELD(m_nHedgeFlag, int, 124, 49),
            FIELD(m_dOccurBalance, double, 128, 0.0),
            FIELD(m_dReserved, double, 136, 0.0),
        });
    }
    {
        using S = kvi::CAlgorithmOrder;
        expectLayout<S>(208, 8, algorithmOrderFields());
    }
    {
        using S = kvi::CGroupOrder;
        expectLayout<S>(34216, 8, {
            FIELD(m_orderParam, kvi::CAlgorithmOrder, 0, kOwnDefaults),
            FIELD(m_strMarketList, char[500][32], 208, kZeros),
            FIELD(m_strInstrumentList, char[500][32], 16208, kZeros),
            FIELD(m_nVolumeList, int[500], 32208, kZeros),
            FIELD(m_nOrderNum, int, 34208, 0),
        });
    }
}

// clang-format on

/// The slot of a virtual function in its class's vtable. A pointer to a virtual member function holds one more than
/// the slot's offset in bytes, and an adjustment that is 0 for a class whose bases start where it does.
template <class Signature, class Class>
std::ptrdiff_t slotOf(Signature Class::*function) {
    struct {
        std::ptrdiff_t pointer;
        std::ptrdiff_t adjustment;
    } bits{};
    static_assert(sizeof bits == sizeof function);
    std::memcpy(&bits, &function, sizeof bits);
    const bool isVirtual = bits.pointer % 2 == 1 && bits.adjustment == 0;
    return isVirtual ? (bits.pointer - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)) : -1;
}

/// The class and one virtual function more, which takes the slot after the class's last.
template <class Class>
struct Extended : Class {
    virtual void next() {}
};

struct Slot {
    std::string_view function;
    std::ptrdiff_t expected;
    std::ptrdiff_t actual;
};

template <class Signature, class Class>
Slot slot(std::string_view function, std::ptrdiff_t expected, Signature Class::*pointer) {
    return {function, expected, slotOf(pointer)};
}

#define SLOT(number, function, ...) slot<__VA_ARGS__>(#function, number, &C::function)

/// The virtual destructor takes the first two slots, one to destroy and one to delete.
template <class Class>
void expectSlots(std::ptrdiff_t count, std::initializer_list<Slot> slots) {
    static_assert(std::has_virtual_destructor_v<Class>);
    EXPECT_EQ(sizeof(Class), sizeof(void*)) << "no member but the pointer to the vtable";
    for (const Slot& slot : slots) {
        EXPECT_EQ(slot.actual, slot.expected) << slot.function;
    }
    EXPECT_EQ(slotOf<void()>(&Extended<Class>::next), count) << "the number of slots";
}

// clang-format off

TEST(Abi, EachVirtualFunctionKeepsItsSlot) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "member function pointers are read as x86-64 lays them out";
#endif
    {
        using C = kvi::KvTraderApi;
        expectSlots<C>(23, {
            SLOT(2, setCallback, void(kvi::KvTraderApiCallback*)),
            SLOT(3, init, bool()),
            SLOT(4, release, void()),
            SLOT(5, join, void()),
            SLOT(6, userLogin, void(const char*, const char*, int)),
            SLOT(7, userLogout, void(const char*, const char*, int)),
            SLOT(8, reqAccountDetail, void(const char*, int)),
            SLOT(9, reqOrderDetail, void(const char*, int, int)),
            SLOT(10, reqOrderDetail, void(const char*, int)),
            SLOT(11, reqDealDetail, void(const char*, int)),
            SLOT(12, reqPositionDetail, void(const char*, int)),
            SLOT(13, reqPositionStatics, void(const char*, int)),
            SLOT(14, reqStkcompacts, void(const char*, int)),
            SLOT(15, reqStksubjects, void(const char*, int)),
            SLOT(16, reqCoveredStockPosition, void(const char*, int)),
            SLOT(17, reqPriceData, void(const char*, const char*, int)),
            SLOT(18, order, void(kvi::CAlgorithmOrder*, int)),
            SLOT(19, order, void(kvi::CGroupOrder*, int)),
            SLOT(20, order, void(const kvi::COrdinaryOrder*, int)),
            SLOT(21, cancel, void(int, int)),
            SLOT(22, cancelOrder, void(const char*, const char*, const char*, const char*, int)),
        });
    }
    {
        using C = kvi::KvTraderApiCallback;
        using kvi::KvError;
        expectSlots<C>(28, {
            SLOT(2, onConnected, void(bool, const char*)),
            SLOT(3, onUserLogin, void(const char*, const char*, int, const KvError&)),
            SLOT(4, onUserLogout, void(const char*, const char*, int, const KvError&)),
            SLOT(5, onReqAccountDetail, void(const char*, int, const kvi::CAccountDetail*, bool, const KvError&)),
            SLOT(6, onReqCreditAccountDetail,
                 void(const char*, int, const kvi::CCreditAccountDetail*, bool, const KvError&)),
            SLOT(7, onReqOrderDetail, void(const char*, int, const kvi::COrderDetail*, bool, const KvError&)),
            SLOT(8, onReqDealDetail, void(const char*, int, const kvi::CDealDetail*, bool, const KvError&)),
            SLOT(9, onReqPositionDetail, void(const char*, int, const kvi::CPositionDetail*, bool, const KvError&)),
            SLOT(10, onReqPositionStatics, void(const char*, int, const kvi::CPositionStatics*, bool, const KvError&)),
            SLOT(11, onReqStksubjects, void(const char*, int, const kvi::CStkSubjects*, bool, const KvError&)),
            SLOT(12, onReqStkcompacts, void(const char*, int, const kvi::CStkCompacts*, bool, const KvError&)),
            SLOT(13, onReqCoveredStockPosition,
                 void(const char*, int, const kvi::CCoveredStockPosition*, bool, const KvError&)),
            SLOT(14, onReqPriceData, void(int, const kvi::CPriceData*, const KvError&)),
            SLOT(15, onRtnOrder, void(const kvi::COrderInfo*)),
            SLOT(16, onRtnOrderDetail, void(const kvi::COrderDetail*)),
            SLOT(17, onRtnDealDetail, void(const kvi::CDealDetail*)),
            SLOT(18, onRtnOrderError, void(const kvi::COrderError*)),
            SLOT(19, onRtnCancelError, void(const kvi::CCancelError*)),
            SLOT(20, onRtnLoginStatus, void(const char*, kvi::EBrokerLoginStatus, const char*)),
            SLOT(21, onRtnDeliveryStatus, void(const char*, bool, const char*)),
            SLOT(22, onRtnAccountDetail, void(const char*, const kvi::CAccountDetail*)),
            SLOT(23, onRtnCreditAccountDetail, void(const char*, const kvi::CCreditAccountDetail*)),
            SLOT(24, onRtnNetValue, void(const kvi::CNetValue*)),
            SLOT(25, onOrder, void(int, int, const KvError&)),
            SLOT(26, onCancel, void(int, const KvError&)),
            SLOT(27, onCancelOrder, void(int, const KvError&)),
        });
    }
}

// clang-format on

TEST(Abi, AnErrorIsItsIdAndItsText) {
    EXPECT_EQ(sizeof(kvi::KvError), 40U) << "an int, and a std::string of 32 bytes";
    EXPECT_EQ(alignof(kvi::KvError), 8U);
    EXPECT_TRUE((std::is_same_v<std::underlying_type_t<kvi::EBrokerLoginStatus>, int>));
}

} // namespace
} // namespace support
