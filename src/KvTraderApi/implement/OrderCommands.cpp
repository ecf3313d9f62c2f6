#include "implement/OrderCommands.h"

#include "implement/Markets.h"
#include "implement/TextField.h"

#include <algorithm>

namespace kvi {
namespace {

using pqservice::CCodeOrderParam;
using pqservice::COrderCommand;
using pqservice::EKVBrokerType;
using pqservice::EKvHedgeType;
using pqservice::EKvTraderType;

constexpr int kHalfAnHour = 30 * 60;
constexpr int kSevenHours = 7 * 60 * 60;

/// What a command's message holds when it is sent.
constexpr std::string_view kOrdinaryMark = "0";
constexpr std::string_view kAlgorithmMark = "1";

constexpr pqservice::EFtSpecBtnBarType kDefaultBar{0};
constexpr pqservice::EFtSpecBtnBarType kFuturesSpeculationBar{1};

/// The server knows a futures order by its number with this in front.
constexpr std::string_view kFuturesOrderIdPadding = "     ";

int secondsLater(int time, int seconds) {
    return std::min(time, kUnsetInt - seconds) + seconds;
}

/// The users of the work flow's first step, with the one who orders in first place.
std::vector<std::string> usersOf(const OrderContext& context) {
    const auto& nodes = context.workFlow->m_nodes;
    if (nodes.empty() || !nodes.front() || nodes.front()->m_users.empty()) {
        return {};
    }
    std::vector<std::string> users = nodes.front()->m_users;
    users.front() = context.userName;
    return users;
}

void fillCommand(const OrderContext& context, EKvTraderType tradeType, EKvHedgeType hedgeType, std::string_view mark,
                 COrderCommand& command) {
    const bool futuresSpeculation = tradeType == EKvTraderType::Futures && hedgeType == EKvHedgeType::Speculation;
    command.m_eTradeType = tradeType;
    command.m_eKvHedgeType = hedgeType;
    command.m_nProductID = context.workFlow->m_nProductId;
    command.m_nWorkFlowID = context.workFlow->m_nId;
    command.m_nValidTimeStart = context.now;
    command.m_nValidTimeEnd = secondsLater(context.now, kSevenHours);
    command.m_eStatus = pqservice::EOrderCommandStatus::RiskChecking;
    command.m_dDeltNum = 0;
    command.m_dDeltAmount = 0;
    command.m_vUsers = usersOf(context);
    command.m_eStopLossType = pqservice::EKvStopLossType::None;
    command.m_eBtnBarType = futuresSpeculation ? kFuturesSpeculationBar : kDefaultBar;
    command.m_weights[context.account->keyString()] = 1;
    command.m_bServerRun = false;
    command.m_strMsg = mark;
    command.m_strSessionTag = context.sessionTag;
    command.m_strTradingDay = context.tradingDay;
}

/// What the three kinds of order set alike.
template <class Order>
CCodeOrderParam commonParam(const OrderContext& context, const Order& order, pqservice::EOrderType orderType) {
    CCodeOrderParam param;
    param.m_account = context.account;
    param.m_strSource = context.userName;
    param.m_eOrderType = orderType;
    param.m_nHedgeFlag = order.m_nHedgeFlag;
    param.m_eOperationType = pqservice::EOperationType{order.m_eOperationType};
    param.m_ePriceType = pqservice::EPriceType{order.m_ePriceType};
    param.m_dSuperPrice = order.m_dSuperPrice;
    return param;
}

CCodeOrderParam algorithmParam(const OrderContext& context, const CAlgorithmOrder& settings, int defaultValidity) {
    CCodeOrderParam param = commonParam(context, settings, pqservice::EOrderType::Algorithm);
    param.m_ePriceTypeOrigin = param.m_ePriceType;
    param.m_ePriceTypeUndealt = param.m_ePriceType;
    param.m_nSuperPriceStart = settings.m_nSuperPriceStart;
    param.m_dPriceRangeMin = -settings.m_dPriceRangeRate;
    param.m_dPriceRangeMax = settings.m_dPriceRangeRate;
    param.m_dPlaceOrderInterval = settings.m_dPlaceOrderInterval;
    param.m_dWithdrawOrderInterval = settings.m_dWithdrawOrderInterval;
    param.m_nMaxOrderCount = settings.m_nMaxOrderCount;
    param.m_nMaxWithdrawCount = kUnsetInt;
    param.m_eSingleVolumeType = pqservice::EVolumeType{settings.m_eSingleVolumeType};
    param.m_dSingleVolumeRate = settings.m_dSingleVolumeRate;
    param.m_nSingleNumMin = settings.m_nSingleNumMin;
    param.m_nSingleNumMax = settings.m_nSingleNumMax;
    param.m_nLastVolumeMin = settings.m_nLastVolumeMin;
    param.m_eOverFreqOrderMode = pqservice::EKvOverFreqOrderMode{settings.m_eOverFreqOrderMode};
    param.m_nValidTimeStart = settings.m_nValidTimeStart != kUnsetInt ? settings.m_nValidTimeStart : context.serverNow;
    param.m_nValidTimeEnd = settings.m_nValidTimeEnd != kUnsetInt
                                ? settings.m_nValidTimeEnd
                                : secondsLater(param.m_nValidTimeStart, defaultValidity);
    return param;
}

void setEntry(CCodeOrderParam& param, std::string_view market, std::string_view instrument, int volume) {
    param.m_stock.m_strMarket = toUpper(market);
    param.m_stock.m_strCode = instrument;
    param.m_nNum = volume;
}

pqservice::EEntrustTypes creditEntrustType(int operation) {
    const bool financing = operation == OPERATION_MARGIN_BUY || operation == OPERATION_SELL_TO_REPAY ||
                           operation == OPERATION_REPAY_DIRECTLY;
    return financing ? pqservice::EEntrustTypes::Financing : pqservice::EEntrustTypes::SecuritiesLending;
}

} // namespace

void buildCommand(const OrderContext& context, const COrdinaryOrder& order, COrderCommand& command) {
    const EKVBrokerType brokerType = brokerTypeOf(*context.account);
    const int operation = order.m_eOperationType;
    if (operation == OPERATION_ETF_SUBSCRIBE || operation == OPERATION_ETF_REDEEM) {
        fillCommand(context, EKvTraderType::EtfCreationRedemption, EKvHedgeType::Combination, kOrdinaryMark, command);
    } else {
        fillCommand(context, traderTypeOfBroker(brokerType), EKvHedgeType::Speculation, kOrdinaryMark, command);
    }
    command.m_startTime = context.now;

    CCodeOrderParam param = commonParam(context, order, pqservice::EOrderType::Ordinary);
    setEntry(param, textOf(order.m_strMarket), textOf(order.m_strInstrument), order.m_nVolume);
    param.m_stock.m_strProduct = stripDigits(param.m_stock.m_strCode);
    param.m_stock.m_strName = param.m_stock.m_strCode;
    param.m_dFixPrice = order.m_dPrice;
    param.m_nValidTimeStart = context.now;
    param.m_nValidTimeEnd = secondsLater(context.now, kHalfAnHour);
    if (brokerType == EKVBrokerType::Credit) {
        param.m_eEntrustType = creditEntrustType(operation);
    }
    if (operation == OPERATION_REPAY_DIRECTLY) {
        param.m_ePayType = pqservice::EKVPayType::ByAmount;
        param.m_dOccurBalance = order.m_dOccurBalance;
    }
    command.m_stockParams.push_back(std::move(param));
}

void buildCommand(const OrderContext& context, const CAlgorithmOrder& order, COrderCommand& command) {
    fillCommand(context, traderTypeOfBroker(brokerTypeOf(*context.account)), EKvHedgeType::Speculation, kAlgorithmMark,
                command);

    CCodeOrderParam param = algorithmParam(context, order, kHalfAnHour);
    setEntry(param, textOf(order.m_strMarket), textOf(order.m_strInstrument), order.m_nVolume);
    param.m_stock.m_strProduct = stripDigits(param.m_stock.m_strCode);
    if (order.m_ePriceType == PRICE_FIXED) {
        param.m_dFixPrice = order.m_dPrice;
    }
    command.m_stockParams.push_back(std::move(param));
}

void buildCommand(const OrderContext& context, const CGroupOrder& order, COrderCommand& command) {
    fillCommand(context, EKvTraderType::Combination, EKvHedgeType::Combination, kAlgorithmMark, command);

    command.m_stockParams.assign(order.m_nOrderNum, algorithmParam(context, order.m_orderParam, kSevenHours));
    for (int i = 0; i < order.m_nOrderNum; ++i) {
        setEntry(command.m_stockParams[i], textOf(order.m_strMarketList[i]), textOf(order.m_strInstrumentList[i]),
                 order.m_nVolumeList[i]);
    }
}

pqservice::CKvOrderTagPtr makeRepaymentTag(const COrderCommand& command, const std::string& userName,
                                           const std::string& tradingDay, int requestId) {
    auto tag = std::make_shared<pqservice::CKvOrderTag>();
    tag->m_strUser = userName;
    tag->m_eKvHedgeType = EKvHedgeType::Speculation;
    tag->m_eTraderType = EKvTraderType::Credit;
    tag->m_eOrderType =
        command.m_stockParams.empty() ? pqservice::EOrderType::Ordinary : command.m_stockParams.front().m_eOrderType;
    tag->m_strDate = tradingDay;
    tag->m_strInterfaceId = command.m_strInterfaceId;
    tag->m_nGroupID = kUnsetInt;
    tag->m_nFundProductID = command.m_nProductID;
    tag->m_nCommandID = command.m_nID; // as it was sent, that is unset, and not the id the server gave
    tag->m_strSessionTag = command.m_strSessionTag;
    tag->m_nRequestId = requestId;
    return tag;
}

pqservice::COrderInfoPtr makeRepaymentOrder(const CCodeOrderParam& param, const pqservice::CKvOrderTagPtr& tag,
                                            int now) {
    auto order = std::make_shared<pqservice::COrderInfo>();
    order->m_accountInfo = param.m_account;
    order->m_tag = std::make_shared<pqservice::COrderTag>();
    order->m_kvTag = tag;
    order->m_eOperationType = pqservice::EOperationType::RepayDirectly;
    order->m_nDirection = pqservice::EEntrustBS::Sell;
    order->m_nOffsetFlag = pqservice::EOffset_Flag_Type::Close;
    order->m_nHedgeFlag = pqservice::EHedge_Flag_Type::Speculation;
    order->m_dCancelInterval = param.m_dWithdrawOrderInterval;
    order->m_dOrderTime = now;
    order->m_eEntrustType = param.m_eEntrustType;
    order->m_ePayType = param.m_ePayType;
    order->m_dOccurBalance = param.m_dOccurBalance;
    return order;
}

pqservice::COrderInfoPtr makeCancelRequest(const pqservice::CAccountInfoPtr& account, std::string_view orderSysId,
                                           std::string_view exchangeId, std::string_view instrumentId) {
    auto request = std::make_shared<pqservice::COrderInfo>();
    request->m_accountInfo = account;
    request->m_tag = std::make_shared<pqservice::COrderTag>();
    if (brokerTypeOf(*account) == EKVBrokerType::Futures) {
        request->m_tag->orderSysId = kFuturesOrderIdPadding;
    }
    request->m_tag->orderSysId += orderSysId;
    request->m_strExchangeId = exchangeId;
    request->m_strInstrumentId = instrumentId;
    return request;
}

} // namespace kvi
