#include "implement/Convert.h"

#include "implement/TextField.h"

namespace kvi {
namespace {

template <class Struct>
void convertAccount(const pqservice::CAccountInfoPtr& account, Struct& out) {
    if (account) {
        copyText(out.m_strAccountID, accountKey(*account));
    }
}

int commandIdOf(const pqservice::CKvOrderTagPtr& tag) {
    return tag ? tag->m_nCommandID : kUnsetInt;
}

/// The four fields that most structs begin with.
template <class Record, class Struct>
void convertSubject(const Record& in, Struct& out) {
    convertAccount(in.m_accountInfo, out);
    copyText(out.m_strExchangeID, in.m_strExchangeID);
    copyText(out.m_strProductID, in.m_strProductID);
    copyText(out.m_strInstrumentID, in.m_strInstrumentID);
}

template <class Record, class Struct>
void convertError(const Record& in, Struct& out) {
    convertAccount(in.m_accountInfo, out);
    out.m_nErrorID = in.ErrorID;
    copyText(out.m_strErrorMsg, in.ErrorMsg);
    out.m_nCommandID = commandIdOf(in.m_kvTag);
}

/// A futures account keeps its trading day in a member of its own.
const std::string& tradingDayOf(const pqservice::CAccountDetail& detail) {
    const auto* futures = dynamic_cast<const pqservice::CFtAccountDetail*>(&detail);
    return futures != nullptr && detail.m_strTradingDate.empty() ? futures->m_strTradingDay : detail.m_strTradingDate;
}

} // namespace

const std::string& accountKey(const pqservice::CAccountInfo& account) {
    return account.m_strSubAccount.empty() ? account.m_strAccountID : account.m_strSubAccount;
}

void convert(const pqservice::COrderCommand& in, COrderInfo& out) {
    out.m_nID = in.m_nID;
    out.m_startTime = in.m_startTime;
    out.m_endTime = in.m_endTime;
    out.m_eStatus = static_cast<int>(in.m_eStatus);
    out.m_dDeltNum = in.m_dDeltNum;
    copyText(out.m_strMsg, in.m_strMsg);
}

void convert(const pqservice::CAccountDetail& in, CAccountDetail& out) {
    convertAccount(in.m_accountInfo, out);
    copyText(out.m_strStatus, in.m_strStatus);
    copyText(out.m_strTradingDate, tradingDayOf(in));
    out.m_dFrozenMargin = in.m_dFrozenMargin;
    out.m_dFrozenCash = in.m_dFrozenCash;
    out.m_dFrozenCommission = in.m_dFrozenCommission;
    out.m_dRisk = in.m_dRisk;
    out.m_dPreBalance = in.m_dPreBalance;
    out.m_dBalance = in.m_dBalance;
    out.m_dAvailable = in.m_dAvailable;
    out.m_dCommission = in.m_dCommission;
    out.m_dPositionProfit = in.m_dPositionProfit;
    out.m_dCloseProfit = in.m_dCloseProfit;
    out.m_dCurrMargin = in.m_dCurrMargin;
    out.m_dInstrumentValue = in.m_dInstrumentValue;
    out.m_dDeposit = in.m_dDeposit;
    out.m_dWithdraw = in.m_dWithdraw;
    out.m_dCredit = in.m_dCredit;
    out.m_dMortgage = in.m_dMortgage;
}

void convert(const pqservice::CCreditAccountDetail& in, CCreditAccountDetail& out) {
    out.m_dPerAssurescaleValue = in.m_dPerAssurescaleValue;
    out.m_dEnableBailBalance = in.m_dEnableBailBalance;
    out.m_dUsedBailBalance = in.m_dUsedBailBalance;
    out.m_dAssureEnbuyBalance = in.m_dAssureEnbuyBalance;
    out.m_dFinEnbuyBalance = in.m_dFinEnbuyBalance;
    out.m_dSloEnrepaidBalance = in.m_dSloEnrepaidBalance;
    out.m_dFinEnrepaidBalance = in.m_dFinEnrepaidBalance;
    out.m_dFinMaxQuota = in.m_dFinMaxQuota;
    out.m_dFinEnableQuota = in.m_dFinEnableQuota;
    out.m_dFinUsedQuota = in.m_dFinUsedQuota;
    out.m_dFinUsedBail = in.m_dFinUsedBail;
    out.m_dFinCompactBalance = in.m_dFinCompactBalance;
    out.m_dFinCompactFare = in.m_dFinCompactFare;
    out.m_dFinCompactInterest = in.m_dFinCompactInterest;
    out.m_dFinMarketValue = in.m_dFinMarketValue;
    out.m_dFinIncome = in.m_dFinIncome;
    out.m_dSloMaxQuota = in.m_dSloMaxQuota;
    out.m_dSloEnableQuota = in.m_dSloEnableQuota;
    out.m_dSloUsedQuota = in.m_dSloUsedQuota;
    out.m_dSloUsedBail = in.m_dSloUsedBail;
    out.m_dSloCompactBalance = in.m_dSloCompactBalance;
    out.m_dSloCompactFare = in.m_dSloCompactFare;
    out.m_dSloCompactInterest = in.m_dSloCompactInterest;
    out.m_dSloMarketValue = in.m_dSloMarketValue;
    out.m_dSloIncome = in.m_dSloIncome;
    out.m_dOtherFare = in.m_dOtherFare;
    out.m_dUnderlyMarketValue = in.m_dUnderlyMarketValue;
    out.m_dFinEnableBalance = in.m_dFinEnableBalance;
    out.m_dDiffEnableBailBalance = in.m_dDiffEnableBailBalance;
    out.m_dBuySecuRepayFrozenMargin = in.m_dBuySecuRepayFrozenMargin;
    out.m_dBuySecuRepayFrozenCommission = in.m_dBuySecuRepayFrozenCommission;
}

void convert(const pqservice::CProductNetValue& in, CNetValue& out) {
    out.m_nProductId = in.m_nProductId;
    out.m_nTypes = in.m_nTypes;
    out.m_dTotalNetValue = in.m_dTotalNetValue;
    out.m_dNetValue = in.m_dNetValue;
    out.m_dBNetValue = in.m_dBNetValue;
    out.m_nUpdateTime = in.m_nUpdateTime;
}

void convert(const pqservice::COrderDetail& in, COrderDetail& out) {
    convertSubject(in, out);
    out.m_dLimitPrice = in.m_dLimitPrice;
    copyText(out.m_strOrderSysID, in.m_strOrderSysID);
    out.m_nVolumeTraded = in.m_nVolumeTraded;
    out.m_nVolumeTotalOriginal = in.m_nVolumeTotalOriginal;
    out.m_dFrozenMargin = in.m_dFrozenMargin;
    out.m_dFrozenCommission = in.m_dFrozenCommission;
    out.m_dTradedPrice = in.m_dTradedPrice;
    out.m_dTradeAmount = in.m_dTradeAmount;
    if (in.m_nErrorID != kUnsetInt) {
        out.m_nErrorID = in.m_nErrorID;
    }
    copyText(out.m_strErrorMsg, in.m_strErrorMsg);
    copyText(out.m_strInsertDate, in.m_strInsertDate);
    copyText(out.m_strInsertTime, in.m_strInsertTime);
    out.m_nCommandID = commandIdOf(in.m_kvTag);
    out.m_nOrderPriceType = static_cast<int>(in.m_nOrderPriceType);
    out.m_nDirection = static_cast<int>(in.m_nDirection);
    out.m_nOffsetFlag = static_cast<int>(in.m_nOffsetFlag);
    out.m_nHedgeFlag = static_cast<int>(in.m_nHedgeFlag);
    out.m_nOrderSubmitStatus = static_cast<int>(in.m_nOrderSubmitStatus);
    out.m_nOrderStatus = static_cast<int>(in.m_nOrderStatus);
    out.m_eEntrustType = static_cast<int>(in.m_eEntrustType);
}

void convert(const pqservice::CDealDetail& in, CDealDetail& out) {
    convertSubject(in, out);
    copyText(out.m_strTradeID, in.m_strTradeID);
    copyText(out.m_strOrderSysID, in.m_strOrderSysID);
    out.m_dPrice = in.m_dPrice;
    out.m_nVolume = in.m_nVolume;
    copyText(out.m_strTradeDate, in.m_strTradeDate);
    copyText(out.m_strTradeTime, in.m_strTradeTime);
    out.m_dComssion = in.m_dComssion;
    out.m_dTradeAmount = in.m_dTradeAmount;
    out.m_nCommandID = commandIdOf(in.m_kvTag);
    out.m_nDirection = static_cast<int>(in.m_nDirection);
    out.m_nOffsetFlag = static_cast<int>(in.m_nOffsetFlag);
    out.m_nHedgeFlag = static_cast<int>(in.m_nHedgeFlag);
    out.m_nOrderPriceType = static_cast<int>(in.m_nOrderPriceType);
    out.m_eEntrustType = static_cast<int>(in.m_eEntrustType);
}

void convert(const pqservice::CPositionDetail& in, CPositionDetail& out) {
    convertSubject(in, out);
    copyText(out.m_strOpenDate, in.m_strOpenDate);
    copyText(out.m_strTradeID, in.m_strTradeID);
    out.m_nVolume = in.m_nVolume;
    out.m_dOpenPrice = in.m_dOpenPrice;
    copyText(out.m_strTradingDay, in.m_strTradingDay);
    out.m_dMargin = in.m_dMargin;
    out.m_dOpenCost = in.m_dOpenCost;
    out.m_dSettlementPrice = in.m_dSettlementPrice;
    out.m_nCloseVolume = in.m_nCloseVolume;
    out.m_dCloseAmount = in.m_dCloseAmount;
    out.m_dFloatProfit = in.m_dFloatProfit;
    out.m_dCloseProfit = in.m_dCloseProfit;
    out.m_dMarketValue = in.m_dMarketValue;
    out.m_dPositionCost = in.m_dPositionCost;
    out.m_dPositionProfit = in.m_dPositionProfit;
    out.m_dLastSettlementPrice = in.m_dLastSettlementPrice;
    out.m_dInstrumentValue = in.m_dInstrumentValue;
    out.m_bIsToday = in.m_bIsToday;
    out.m_nCommandID = commandIdOf(in.m_kvTag);
    out.m_nFrozenVolume = in.m_nFrozenVolume;
    out.m_nCanUseVolume = in.m_nCanUseVolume;
    out.m_nOnRoadVolume = in.m_nOnRoadVolume;
    out.m_nYesterdayVolume = in.m_nYesterdayVolume;
    out.m_dLastPrice = in.m_dLastPrice;
    out.m_nHedgeFlag = static_cast<int>(in.m_nHedgeFlag);
    out.m_nDirection = static_cast<int>(in.m_nDirection);
}

void convert(const pqservice::CPositionStatics& in, CPositionStatics& out) {
    convertSubject(in, out);
    out.m_bIsToday = in.m_bIsToday;
    out.m_nPosition = in.m_nPosition;
    out.m_dOpenCost = in.m_dOpenCost;
    out.m_dPositionCost = in.m_dPositionCost;
    out.m_dAvgPrice = in.m_dAvgPrice;
    out.m_dPositionProfit = in.m_dPositionProfit;
    out.m_dFloatProfit = in.m_dFloatProfit;
    out.m_dOpenPrice = in.m_dOpenPrice;
    out.m_nCanCloseVol = in.m_nCanCloseVol;
    out.m_dUsedMargin = in.m_dUsedMargin;
    out.m_dUsedCommission = in.m_dUsedCommission;
    out.m_dFrozenMargin = in.m_dFrozenMargin;
    out.m_dFrozenCommission = in.m_dFrozenCommission;
    out.m_dInstrumentValue = in.m_dInstrumentValue;
    out.m_nOpenTimes = in.m_nOpenTimes;
    out.m_nOpenVolume = in.m_nOpenVolume;
    out.m_nCancelTimes = in.m_nCancelTimes;
    out.m_nFrozenVolume = in.m_nFrozenVolume;
    out.m_nCanUseVolume = in.m_nCanUseVolume;
    out.m_nOnRoadVolume = in.m_nOnRoadVolume;
    out.m_nYesterdayVolume = in.m_nYesterdayVolume;
    out.m_dSettlementPrice = in.m_dSettlementPrice;
    out.m_dProfitRate = in.m_dProfitRate;
    out.m_nDirection = static_cast<int>(in.m_nDirection);
    out.m_nHedgeFlag = static_cast<int>(in.m_nHedgeFlag);
}

void convert(const pqservice::CPriceData& in, CPriceData& out) {
    copyText(out.m_strTradingDay, in.m_strTradingDay);
    copyText(out.m_strExchangeID, in.m_strExchangeID);
    copyText(out.m_strInstrumentID, in.m_strInstrumentID);
    copyText(out.m_strInstrumentName, in.m_strInstrumentName);
    copyText(out.m_strExchangeInstID, in.m_strExchangeInstID);
    out.m_dLastPrice = in.m_dLastPrice;
    out.m_dUpDown = in.m_dUpDown;
    out.m_dUpDownRate = in.m_dUpDownRate;
    out.m_dAveragePrice = in.m_dAveragePrice;
    out.m_nVolume = in.m_nVolume;
    out.m_dTurnover = in.m_dTurnover;
    out.m_dPreClosePrice = in.m_dPreClosePrice;
    out.m_dPreSettlementPrice = in.m_dPreSettlementPrice;
    out.m_dPreOpenInterest = in.m_dPreOpenInterest;
    out.m_dOpenInterest = in.m_dOpenInterest;
    out.m_dSettlementPrice = in.m_dSettlementPrice;
    out.m_dOpenPrice = in.m_dOpenPrice;
    out.m_dHighestPrice = in.m_dHighestPrice;
    out.m_dLowestPrice = in.m_dLowestPrice;
    out.m_dClosePrice = in.m_dClosePrice;
    out.m_dUpperLimitPrice = in.m_dUpperLimitPrice;
    out.m_dLowerLimitPrice = in.m_dLowerLimitPrice;
    out.m_dPreDelta = in.m_dPreDelta;
    out.m_dCurrDelta = in.m_dCurrDelta;
    copyText(out.m_strUpdateTime, in.m_strUpdateTime);
    out.m_nUpdateMillisec = in.m_nUpdateMillisec;
    out.m_dBidPrice1 = in.m_dBidPrice1;
    out.m_nBidVolume1 = in.m_nBidVolume1;
    out.m_dAskPrice1 = in.m_dAskPrice1;
    out.m_nAskVolume1 = in.m_nAskVolume1;
    out.m_dBidPrice2 = in.m_dBidPrice2;
    out.m_nBidVolume2 = in.m_nBidVolume2;
    out.m_dAskPrice2 = in.m_dAskPrice2;
    out.m_nAskVolume2 = in.m_nAskVolume2;
    out.m_dBidPrice3 = in.m_dBidPrice3;
    out.m_nBidVolume3 = in.m_nBidVolume3;
    out.m_dAskPrice3 = in.m_dAskPrice3;
    out.m_nAskVolume3 = in.m_nAskVolume3;
    out.m_dBidPrice4 = in.m_dBidPrice4;
    out.m_nBidVolume4 = in.m_nBidVolume4;
    out.m_dAskPrice4 = in.m_dAskPrice4;
    out.m_nAskVolume4 = in.m_nAskVolume4;
    out.m_dBidPrice5 = in.m_dBidPrice5;
    out.m_nBidVolume5 = in.m_nBidVolume5;
    out.m_dAskPrice5 = in.m_dAskPrice5;
    out.m_nAskVolume5 = in.m_nAskVolume5;
    out.m_dPrePrice = in.m_dPrePrice;
}

void convert(const pqservice::CStkSubjects& in, CStkSubjects& out) {
    copyText(out.m_strAccountID, in.m_strAccountID);
    copyText(out.m_strExchangeID, in.m_strExchangeID);
    copyText(out.m_strInstrumentID, in.m_strInstrumentID);
    out.m_dSloRatio = in.m_dSloRatio;
    out.m_eSloStatus = static_cast<int>(in.m_eSloStatus);
    out.m_nEnableAmount = in.m_nEnableAmount;
    out.m_dFinRatio = in.m_dFinRatio;
    out.m_eFinStatus = static_cast<int>(in.m_eFinStatus);
    out.m_dAssureRatio = in.m_dAssureRatio;
    out.m_eAssureStatus = static_cast<int>(in.m_eAssureStatus);
    out.m_dFinRate = in.m_dFinRate;
    out.m_dSloRate = in.m_dSloRate;
    out.m_dFinPenaltyRate = in.m_dFinPenaltyRate;
    out.m_dSloPenaltyRate = in.m_dSloPenaltyRate;
}

void convert(const pqservice::CStkCompacts& in, CStkCompacts& out) {
    convertAccount(in.m_accountInfo, out);
    copyText(out.m_strExchangeID, in.m_strExchangeID);
    copyText(out.m_strInstrumentID, in.m_strInstrumentID);
    out.m_nOpenDate = in.m_nOpenDate;
    copyText(out.m_strCompactId, in.m_strCompactId);
    out.m_dCrdtRatio = in.m_dCrdtRatio;
    copyText(out.m_strEntrustNo, in.m_strEntrustNo);
    out.m_dEntrustPrice = in.m_dEntrustPrice;
    out.m_nEntrustVol = in.m_nEntrustVol;
    out.m_nBusinessVol = in.m_nBusinessVol;
    out.m_dBusinessBalance = in.m_dBusinessBalance;
    out.m_dBusinessFare = in.m_dBusinessFare;
    out.m_eCompactType = static_cast<int>(in.m_eCompactType);
    out.m_eCompactStatus = static_cast<int>(in.m_eCompactStatus);
    out.m_dRealCompactBalance = in.m_dRealCompactBalance;
    out.m_nRealCompactVol = in.m_nRealCompactVol;
    out.m_dRealCompactFare = in.m_dRealCompactFare;
    out.m_dRealCompactInterest = in.m_dRealCompactInterest;
    out.m_dRepaidInterest = in.m_dRepaidInterest;
    out.m_nRepaidVol = in.m_nRepaidVol;
    out.m_dRepaidBalance = in.m_dRepaidBalance;
    out.m_dCompactInterest = in.m_dCompactInterest;
    out.m_dUsedBailBalance = in.m_dUsedBailBalance;
    out.m_dYearRate = in.m_dYearRate;
    out.m_nRetEndDate = in.m_nRetEndDate;
    copyText(out.m_strDateClear, in.m_strDateClear);
    out.m_dPrice = in.m_dPrice;
    out.m_nOpenTime = in.m_nOpenTime;
    out.m_nCancelVol = in.m_nCancelVol;
    out.m_nOrderPriceType = static_cast<int>(in.m_nOrderPriceType);
    out.m_nOffsetFlag = static_cast<int>(in.m_nOffsetFlag);
}

void convert(const pqservice::CCoveredStockPosition& in, CCoveredStockPosition& out) {
    convertAccount(in.m_accountInfo, out);
    copyText(out.m_strExchangeID, in.m_strExchangeID);
    copyText(out.m_strExchangeName, in.m_strExchangeName);
    copyText(out.m_strInstrumentID, in.m_strInstrumentID);
    copyText(out.m_strInstrumentName, in.m_strInstrumentName);
    out.m_totalVol = in.m_totalVol;
    out.m_lockVol = in.m_lockVol;
    out.m_unlockVol = in.m_unlockVol;
}

void convert(const pqservice::COrderError& in, COrderError& out) {
    convertError(in, out);
}

void convert(const pqservice::CCancelError& in, CCancelError& out) {
    convertError(in, out);
}

} // namespace kvi
