#pragma once

// What the callbacks deliver. The structs hold no pointers: copy one to keep it.
//
// Texts are GBK, cut to fit their field, and always end with a zero byte. A number the server did not give is
// 0 or unset (`kUnsetInt`, `kUnsetDouble`), depending on the field. An "account key" is the account's sub-account if it
// has one, and otherwise its account id. An "order id" is the id that `onOrder` gave.

#include "KvTraderExport.h"
#include "KvTraderValues.h"

namespace kvi {

/// The funds of one account.
struct KVI_EXPORT CAccountDetail {
    KVI_VALUE_STRUCT(CAccountDetail);

    char m_strAccountID[32] = {};              ///< account key
    char m_strStatus[32] = {};                 ///< the account's state, as text
    char m_strTradingDate[16] = {};            ///< trading day
    double m_dFrozenMargin = kUnsetDouble;     ///< margin held for open orders
    double m_dFrozenCash = kUnsetDouble;       ///< cash held for open orders
    double m_dFrozenCommission = kUnsetDouble; ///< commission held for open orders
    double m_dRisk = kUnsetDouble;             ///< risk ratio
    double m_dPreBalance = 0;                  ///< balance when the day began
    double m_dBalance = kUnsetDouble;          ///< total assets; for futures, dynamic equity
    double m_dAvailable = kUnsetDouble;        ///< funds free to use
    double m_dCommission = kUnsetDouble;       ///< commission paid
    double m_dPositionProfit = kUnsetDouble;   ///< profit on open positions
    double m_dCloseProfit = kUnsetDouble;      ///< profit on closed positions
    double m_dCurrMargin = kUnsetDouble;       ///< margin in use
    double m_dInstrumentValue = 0;             ///< market value of all holdings
    double m_dDeposit = 0;                     ///< money paid in
    double m_dWithdraw = 0;                    ///< money paid out
    double m_dCredit = 0;                      ///< credit amount
    double m_dMortgage = 0;                    ///< pledged amount
    double m_dReserved = 0;                    ///< unused
};

/// The further figures of a credit account; it follows that account's `CAccountDetail`. "Fin" is financing (borrowed
/// money), "Slo" is securities lending (borrowed stock), "Bail" is margin, and a "Compact" is a contract of either
/// kind.
struct KVI_EXPORT CCreditAccountDetail {
    KVI_VALUE_STRUCT(CCreditAccountDetail);

    double m_dPerAssurescaleValue = kUnsetDouble; ///< maintenance collateral ratio
    double m_dEnableBailBalance = kUnsetDouble;   ///< margin available
    double m_dUsedBailBalance = kUnsetDouble;     ///< margin in use
    double m_dAssureEnbuyBalance = kUnsetDouble;  ///< funds for buying collateral
    double m_dFinEnbuyBalance = 0;                ///< funds for buying eligible securities
    double m_dSloEnrepaidBalance = kUnsetDouble;  ///< funds for returning borrowed stock
    double m_dFinEnrepaidBalance = kUnsetDouble;  ///< funds for repaying borrowed money
    double m_dFinMaxQuota = kUnsetDouble;         ///< financing: credit line
    double m_dFinEnableQuota = kUnsetDouble;      ///< financing: line left
    double m_dFinUsedQuota = kUnsetDouble;        ///< financing: line used
    double m_dFinUsedBail = kUnsetDouble;         ///< financing: margin used
    double m_dFinCompactBalance = 0;              ///< financing: amount of the contracts
    double m_dFinCompactFare = 0;                 ///< financing: fees
    double m_dFinCompactInterest = 0;             ///< financing: interest
    double m_dFinMarketValue = 0;                 ///< financing: market value of the positions
    double m_dFinIncome = 0;                      ///< financing: profit
    double m_dSloMaxQuota = 0;                    ///< lending: credit line
    double m_dSloEnableQuota = kUnsetDouble;      ///< lending: line left
    double m_dSloUsedQuota = kUnsetDouble;        ///< lending: line used
    double m_dSloUsedBail = kUnsetDouble;         ///< lending: margin used
    double m_dSloCompactBalance = kUnsetDouble;   ///< lending: amount of the contracts
    double m_dSloCompactFare = 0;                 ///< lending: fees
    double m_dSloCompactInterest = 0;             ///< lending: interest
    double m_dSloMarketValue = 0;                 ///< lending: market value of the borrowed stock
    double m_dSloIncome = 0;                      ///< lending: profit
    double m_dOtherFare = 0;                      ///< other fees
    double m_dUnderlyMarketValue = 0;             ///< market value of the eligible securities held
    double m_dFinEnableBalance = 0;               ///< money that can still be borrowed
    double m_dDiffEnableBailBalance = 0;          ///< adjustment to the margin available
    double m_dBuySecuRepayFrozenMargin = 0;       ///< funds held for buying stock to return
    double m_dBuySecuRepayFrozenCommission = 0;   ///< commission held for buying stock to return
};

/// The net value of a fund product.
struct KVI_EXPORT CNetValue {
    KVI_VALUE_STRUCT(CNetValue);

    int m_nProductId = kUnsetInt;           ///< which product
    int m_nTypes = kUnsetInt;               ///< 1 ordinary fund, 2 graded fund
    double m_dTotalNetValue = kUnsetDouble; ///< net assets
    double m_dNetValue = kUnsetDouble;      ///< per unit of the parent fund
    double m_dBNetValue = kUnsetDouble;     ///< per unit of the B share
    int m_nUpdateTime = kUnsetInt;          ///< when it was worked out
};

/// The progress of one order command: all that one call of `order` asked for.
struct KVI_EXPORT COrderInfo {
    KVI_VALUE_STRUCT(COrderInfo);

    int m_nID = -1;                        ///< order id
    int m_startTime = kUnsetInt;           ///< seconds since 1970
    int m_endTime = kUnsetInt;             ///< seconds since 1970
    int m_eStatus = COMMAND_RISK_CHECKING; ///< `EOrderCommandStatus`
    double m_dDeltNum = 0;                 ///< quantity traded so far
    char m_strMsg[256] = {};               ///< the server's word on the state
    char m_strReserved[32] = {};           ///< unused
};

/// One order at the exchange. A command leads to one of these or to many.
struct KVI_EXPORT COrderDetail {
    KVI_VALUE_STRUCT(COrderDetail);

    char m_strAccountID[32] = {};            ///< account key
    char m_strExchangeID[16] = {};           ///< market code
    char m_strProductID[32] = {};            ///< product code, such as "IF"
    char m_strInstrumentID[32] = {};         ///< instrument code
    double m_dLimitPrice = kUnsetDouble;     ///< price asked
    char m_strOrderSysID[32] = {};           ///< the broker's contract number, which `cancelOrder` takes
    int m_nVolumeTraded = kUnsetInt;         ///< quantity traded
    int m_nVolumeTotalOriginal = kUnsetInt;  ///< quantity ordered
    double m_dFrozenMargin = 0;              ///< margin held for it
    double m_dFrozenCommission = 0;          ///< commission held for it
    double m_dTradedPrice = kUnsetDouble;    ///< average price of its deals
    double m_dTradeAmount = 0;               ///< amount traded
    int m_nErrorID = 0;                      ///< 0 when nothing went wrong
    char m_strErrorMsg[256] = {};            ///< state or error message
    char m_strInsertDate[16] = {};           ///< day placed
    char m_strInsertTime[32] = {};           ///< time placed
    int m_nCommandID = -1;                   ///< order id; unset for an order that no command placed
    int m_nOrderPriceType = 0;               ///< `EBrokerPriceType`
    int m_nDirection = 0;                    ///< `EDirection`
    int m_nOffsetFlag = 0;                   ///< `EOffsetFlag`
    int m_nHedgeFlag = 0;                    ///< `EHedgeFlag`
    int m_nOrderSubmitStatus = 0;            ///< `EEntrustSubmitStatus`
    int m_nOrderStatus = 58;                 ///< `EEntrustStatus`; 58 is none of them
    int m_eEntrustType = ENTRUST_TYPE_TRADE; ///< `EEntrustType`
};

/// One fill of an exchange order.
struct KVI_EXPORT CDealDetail {
    KVI_VALUE_STRUCT(CDealDetail);

    char m_strAccountID[32] = {};            ///< account key
    char m_strExchangeID[16] = {};           ///< market code
    char m_strProductID[32] = {};            ///< product code
    char m_strInstrumentID[32] = {};         ///< instrument code
    char m_strTradeID[32] = {};              ///< the deal's number
    char m_strOrderSysID[32] = {};           ///< contract number of the order filled
    double m_dPrice = kUnsetDouble;          ///< price paid
    int m_nVolume = kUnsetInt;               ///< quantity
    char m_strTradeDate[16] = {};            ///< day of the deal
    char m_strTradeTime[32] = {};            ///< time of the deal
    double m_dComssion = 0;                  ///< commission
    double m_dTradeAmount = 0;               ///< amount
    int m_nCommandID = kUnsetInt;            ///< order id
    int m_nDirection = 0;                    ///< `EDirection`
    int m_nOffsetFlag = 0;                   ///< `EOffsetFlag`
    int m_nHedgeFlag = 0;                    ///< `EHedgeFlag`
    int m_nOrderPriceType = 0;               ///< `EBrokerPriceType`
    int m_eEntrustType = ENTRUST_TYPE_TRADE; ///< `EEntrustType`
};

/// What is still held of one opening deal.
struct KVI_EXPORT CPositionDetail {
    KVI_VALUE_STRUCT(CPositionDetail);

    char m_strAccountID[32] = {};             ///< account key
    char m_strExchangeID[16] = {};            ///< market code
    char m_strProductID[32] = {};             ///< product code
    char m_strInstrumentID[32] = {};          ///< instrument code
    char m_strOpenDate[16] = {};              ///< day opened
    char m_strTradeID[32] = {};               ///< number of the opening deal
    int m_nVolume = 0;                        ///< quantity held
    double m_dOpenPrice = 0;                  ///< price at opening
    char m_strTradingDay[16] = {};            ///< the current trading day
    double m_dMargin = kUnsetDouble;          ///< margin in use
    double m_dOpenCost = 0;                   ///< cost at opening
    double m_dSettlementPrice = kUnsetDouble; ///< settlement price, or the latest
    int m_nCloseVolume = 0;                   ///< quantity closed
    double m_dCloseAmount = 0;                ///< amount closed
    double m_dFloatProfit = kUnsetDouble;     ///< floating profit
    double m_dCloseProfit = kUnsetDouble;     ///< profit on the part closed
    double m_dMarketValue = 0;                ///< market value
    double m_dPositionCost = kUnsetDouble;    ///< cost of the position
    double m_dPositionProfit = kUnsetDouble;  ///< profit on the position
    double m_dLastSettlementPrice = 0;        ///< the previous settlement price
    double m_dInstrumentValue = 0;            ///< contract value
    bool m_bIsToday = true;                   ///< opened today
    int m_nCommandID = kUnsetInt;             ///< order id of the command that opened it
    int m_nFrozenVolume = 0;                  ///< quantity held for open orders
    int m_nCanUseVolume = 0;                  ///< quantity free to use
    int m_nOnRoadVolume = 0;                  ///< quantity in transit
    int m_nYesterdayVolume = 0;               ///< quantity from earlier days
    double m_dLastPrice = kUnsetDouble;       ///< latest price
    int m_nHedgeFlag = 0;                     ///< `EHedgeFlag`
    int m_nDirection = 0;                     ///< `EDirection`
};

/// The sum of the positions that agree in instrument, direction, hedge flag and `m_bIsToday`.
struct KVI_EXPORT CPositionStatics {
    KVI_VALUE_STRUCT(CPositionStatics);

    char m_strAccountID[32] = {};             ///< account key
    char m_strExchangeID[16] = {};            ///< market code
    char m_strProductID[32] = {};             ///< product code
    char m_strInstrumentID[32] = {};          ///< instrument code
    bool m_bIsToday = true;                   ///< opened today
    int m_nPosition = 0;                      ///< quantity held
    double m_dOpenCost = 0;                   ///< cost at opening
    double m_dPositionCost = 0;               ///< cost of the position
    double m_dAvgPrice = kUnsetDouble;        ///< average cost price
    double m_dPositionProfit = 0;             ///< profit on the position
    double m_dFloatProfit = 0;                ///< floating profit
    double m_dOpenPrice = kUnsetDouble;       ///< average price at opening
    int m_nCanCloseVol = kUnsetInt;           ///< quantity that can be closed
    double m_dUsedMargin = 0;                 ///< margin in use
    double m_dUsedCommission = 0;             ///< commission paid
    double m_dFrozenMargin = 0;               ///< margin held for open orders
    double m_dFrozenCommission = 0;           ///< commission held for open orders
    double m_dInstrumentValue = 0;            ///< contract value
    int m_nOpenTimes = 0;                     ///< number of openings
    int m_nOpenVolume = 0;                    ///< quantity opened in all
    int m_nCancelTimes = 0;                   ///< number of cancels
    int m_nFrozenVolume = 0;                  ///< quantity held for open orders
    int m_nCanUseVolume = 0;                  ///< quantity free to use
    int m_nOnRoadVolume = 0;                  ///< quantity in transit
    int m_nYesterdayVolume = 0;               ///< quantity from earlier days
    double m_dSettlementPrice = kUnsetDouble; ///< settlement price, or the latest
    double m_dProfitRate = kUnsetDouble;      ///< profit ratio
    int m_nDirection = 0;                     ///< `EDirection`
    int m_nHedgeFlag = 0;                     ///< `EHedgeFlag`
};

/// An order that failed after the server had accepted its command.
struct KVI_EXPORT COrderError {
    KVI_VALUE_STRUCT(COrderError);

    char m_strAccountID[32] = {}; ///< account key; for a task that broke off, the account id, or empty
    int m_nErrorID = 0;           ///< the server's error id; for a task that broke off, its end state, 8 to 12
    char m_strErrorMsg[256] = {}; ///< why
    int m_nCommandID = -1;        ///< order id
};

/// A cancel that failed after the server had accepted it.
struct KVI_EXPORT CCancelError {
    KVI_VALUE_STRUCT(CCancelError);

    char m_strAccountID[32] = {}; ///< account key
    int m_nErrorID = 0;           ///< the server's error id
    char m_strErrorMsg[256] = {}; ///< why
    int m_nCommandID = -1;        ///< order id
};

/// A snapshot of one instrument's prices.
struct KVI_EXPORT CPriceData {
    KVI_VALUE_STRUCT(CPriceData);

    char m_strTradingDay[16] = {};               ///< trading day
    char m_strExchangeID[16] = {};               ///< market code
    char m_strInstrumentID[32] = {};             ///< instrument code
    char m_strInstrumentName[64] = {};           ///< instrument name
    char m_strExchangeInstID[16] = {};           ///< the exchange's own code for the instrument
    double m_dLastPrice = kUnsetDouble;          ///< latest price
    double m_dUpDown = kUnsetDouble;             ///< change
    double m_dUpDownRate = kUnsetDouble;         ///< change as a rate
    double m_dAveragePrice = kUnsetDouble;       ///< the day's average
    int m_nVolume = kUnsetInt;                   ///< the day's quantity
    double m_dTurnover = kUnsetDouble;           ///< the day's amount
    double m_dPreClosePrice = kUnsetDouble;      ///< the previous close
    double m_dPreSettlementPrice = kUnsetDouble; ///< the previous settlement price
    double m_dPreOpenInterest = kUnsetDouble;    ///< the previous open interest
    double m_dOpenInterest = kUnsetDouble;       ///< open interest
    double m_dSettlementPrice = kUnsetDouble;    ///< settlement price
    double m_dOpenPrice = kUnsetDouble;          ///< the day's first price
    double m_dHighestPrice = kUnsetDouble;       ///< the day's high
    double m_dLowestPrice = kUnsetDouble;        ///< the day's low
    double m_dClosePrice = kUnsetDouble;         ///< the day's close
    double m_dUpperLimitPrice = kUnsetDouble;    ///< highest price allowed
    double m_dLowerLimitPrice = kUnsetDouble;    ///< lowest price allowed
    double m_dPreDelta = kUnsetDouble;           ///< the previous delta
    double m_dCurrDelta = kUnsetDouble;          ///< delta
    char m_strUpdateTime[32] = {};               ///< time of the snapshot
    int m_nUpdateMillisec = kUnsetInt;           ///< its milliseconds

    /// The order book: five levels, the best first.
    /// @{
    double m_dBidPrice1 = kUnsetDouble;
    int m_nBidVolume1 = kUnsetInt;
    double m_dAskPrice1 = kUnsetDouble;
    int m_nAskVolume1 = kUnsetInt;
    double m_dBidPrice2 = kUnsetDouble;
    int m_nBidVolume2 = kUnsetInt;
    double m_dAskPrice2 = kUnsetDouble;
    int m_nAskVolume2 = kUnsetInt;
    double m_dBidPrice3 = kUnsetDouble;
    int m_nBidVolume3 = kUnsetInt;
    double m_dAskPrice3 = kUnsetDouble;
    int m_nAskVolume3 = kUnsetInt;
    double m_dBidPrice4 = kUnsetDouble;
    int m_nBidVolume4 = kUnsetInt;
    double m_dAskPrice4 = kUnsetDouble;
    int m_nAskVolume4 = kUnsetInt;
    double m_dBidPrice5 = kUnsetDouble;
    int m_nBidVolume5 = kUnsetInt;
    double m_dAskPrice5 = kUnsetDouble;
    int m_nAskVolume5 = kUnsetInt;
    /// @}

    double m_dPrePrice = kUnsetDouble; ///< the previous price
};

/// A security that the account's broker admits to margin trading. The three states are the server's own codes.
struct KVI_EXPORT CStkSubjects {
    KVI_VALUE_STRUCT(CStkSubjects);

    char m_strAccountID[32] = {};    ///< account id
    char m_strExchangeID[32] = {};   ///< market code
    char m_strInstrumentID[32] = {}; ///< instrument code
    double m_dSloRatio = 0;          ///< securities lending: margin ratio
    int m_eSloStatus = 50;           ///< securities lending: state
    int m_nEnableAmount = 0;         ///< securities lending: quantity to be had
    double m_dFinRatio = 0;          ///< financing: margin ratio
    int m_eFinStatus = 50;           ///< financing: state
    double m_dAssureRatio = 0;       ///< as collateral: share of its value that counts
    int m_eAssureStatus = 50;        ///< as collateral: state
    double m_dFinRate = 0;           ///< financing: interest a day
    double m_dSloRate = 0;           ///< securities lending: interest a day
    double m_dFinPenaltyRate = 0;    ///< financing: penalty a day
    double m_dSloPenaltyRate = 0;    ///< securities lending: penalty a day
};

/// One financing or securities-lending contract of a credit account.
struct KVI_EXPORT CStkCompacts {
    KVI_VALUE_STRUCT(CStkCompacts);

    char m_strAccountID[32] = {};               ///< account key
    char m_strExchangeID[32] = {};              ///< market code
    char m_strInstrumentID[32] = {};            ///< instrument code
    int m_nOpenDate = 0;                        ///< day opened
    char m_strCompactId[32] = {};               ///< the contract's number
    double m_dCrdtRatio = 0;                    ///< margin ratio
    char m_strEntrustNo[32] = {};               ///< number of the order that opened it
    double m_dEntrustPrice = 0;                 ///< that order's price
    int m_nEntrustVol = 0;                      ///< that order's quantity
    int m_nBusinessVol = 0;                     ///< quantity opened
    double m_dBusinessBalance = 0;              ///< amount opened
    double m_dBusinessFare = 0;                 ///< fees at opening
    int m_eCompactType = 32;                    ///< the server's code for its kind; 32, a blank, is none
    int m_eCompactStatus = 32;                  ///< the server's code for its state; 32, a blank, is none
    double m_dRealCompactBalance = 0;           ///< amount owed
    int m_nRealCompactVol = 0;                  ///< quantity owed
    double m_dRealCompactFare = 0;              ///< fees owed
    double m_dRealCompactInterest = 0;          ///< interest owed
    double m_dRepaidInterest = 0;               ///< interest repaid
    int m_nRepaidVol = 0;                       ///< quantity returned
    double m_dRepaidBalance = 0;                ///< amount repaid
    double m_dCompactInterest = 0;              ///< interest in all
    double m_dUsedBailBalance = 0;              ///< margin in use
    double m_dYearRate = 0;                     ///< interest a year
    int m_nRetEndDate = 0;                      ///< last day to repay
    char m_strDateClear[32] = {};               ///< day settled
    double m_dPrice = 0;                        ///< latest price
    int m_nOpenTime = 0;                        ///< time opened
    int m_nCancelVol = 0;                       ///< quantity cancelled
    int m_nOrderPriceType = BROKER_PRICE_LIMIT; ///< `EBrokerPriceType`
    int m_nOffsetFlag = OFFSET_UNKNOWN;         ///< `EOffsetFlag`
};

/// Stock that an options account holds to cover calls.
struct KVI_EXPORT CCoveredStockPosition {
    KVI_VALUE_STRUCT(CCoveredStockPosition);

    char m_strAccountID[32] = {};      ///< account key
    char m_strExchangeID[16] = {};     ///< market code
    char m_strExchangeName[16] = {};   ///< market name
    char m_strInstrumentID[32] = {};   ///< instrument code
    char m_strInstrumentName[64] = {}; ///< instrument name
    int m_totalVol = kUnsetInt;        ///< quantity held
    int m_lockVol = kUnsetInt;         ///< quantity locked as cover
    int m_unlockVol = kUnsetInt;       ///< quantity not locked
};

} // namespace kvi
