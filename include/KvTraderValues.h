#pragma once

// The values that the structs' number fields carry. The fields are plain ints, and the server's values are passed on
// as they come, so expect one that has no name here.

#include <limits>

namespace kvi {

/// A field that holds no value. A 0 is a real zero.
/// @{
constexpr int kUnsetInt = std::numeric_limits<int>::max();
constexpr double kUnsetDouble = std::numeric_limits<double>::max();
/// @}

/// The state of a broker account's own login, which the server performs after the user's.
enum EBrokerLoginStatus : int {
    BROKER_LOGIN_STATUS_INVALID = -1,
    BROKER_LOGIN_STATUS_OK = 0, ///< ready to trade
    BROKER_LOGIN_STATUS_CONNECTING = 1,
    BROKER_LOGIN_STATUS_LOGINING = 2,
    BROKER_LOGIN_STATUS_FAIL = 3,
    BROKER_LOGIN_STATUS_INITING = 4,
    BROKER_LOGIN_STATUS_CORRECTING = 5, ///< refreshing and correcting its data
    BROKER_LOGIN_STATUS_CLOSED = 6      ///< after the market's close
};

/// What an order does: `m_eOperationType`.
enum EOperationType : int {
    OPERATION_UNKNOWN = -1,

    // Futures
    OPERATION_OPEN_LONG = 0,
    OPERATION_CLOSE_LONG_YESTERDAY = 1,
    OPERATION_CLOSE_LONG_TODAY = 2,
    OPERATION_OPEN_SHORT = 3,
    OPERATION_CLOSE_SHORT_YESTERDAY = 4,
    OPERATION_CLOSE_SHORT_TODAY = 5,
    OPERATION_CLOSE_LONG_TODAY_FIRST = 6,
    OPERATION_CLOSE_LONG_YESTERDAY_FIRST = 7,
    OPERATION_CLOSE_SHORT_TODAY_FIRST = 8,
    OPERATION_CLOSE_SHORT_YESTERDAY_FIRST = 9,
    OPERATION_SELL_TODAY_FIRST = 10,
    OPERATION_SELL_YESTERDAY_FIRST = 11,
    OPERATION_BUY_TODAY_FIRST = 12,
    OPERATION_BUY_YESTERDAY_FIRST = 13,
    OPERATION_CLOSE_LONG = 14,
    OPERATION_CLOSE_SHORT = 15,
    OPERATION_OPEN = 16,
    OPERATION_CLOSE = 17,

    // Stocks
    OPERATION_BUY = 18,
    OPERATION_SELL = 19,

    // Margin trading and securities lending
    OPERATION_MARGIN_BUY = 20,
    OPERATION_SHORT_SELL = 21,
    OPERATION_BUY_TO_RETURN = 22,
    OPERATION_RETURN_DIRECTLY = 23,
    OPERATION_SELL_TO_REPAY = 24,
    OPERATION_REPAY_DIRECTLY = 25,

    // Funds and pledges
    OPERATION_FUND_SUBSCRIBE = 26,
    OPERATION_FUND_REDEEM = 27,
    OPERATION_FUND_MERGE = 28,
    OPERATION_FUND_SPLIT = 29,
    OPERATION_PLEDGE_IN = 30,
    OPERATION_PLEDGE_OUT = 31,

    // Stock options
    OPERATION_BUY_TO_OPEN = 32,
    OPERATION_SELL_TO_CLOSE = 33,
    OPERATION_SELL_TO_OPEN = 34,
    OPERATION_BUY_TO_CLOSE = 35,
    OPERATION_COVERED_OPEN = 36,
    OPERATION_COVERED_CLOSE = 37,
    OPERATION_EXERCISE_CALL = 38,
    OPERATION_EXERCISE_PUT = 39,
    OPERATION_LOCK_SECURITIES = 40,
    OPERATION_UNLOCK_SECURITIES = 41,

    // Exchange-traded funds
    OPERATION_ETF_SUBSCRIBE = 1004,
    OPERATION_ETF_REDEEM = 1005
};

/// How an order is priced: `m_ePriceType`.
enum EPriceType : int {
    PRICE_ASK5 = 0,
    PRICE_ASK4 = 1,
    PRICE_ASK3 = 2,
    PRICE_ASK2 = 3,
    PRICE_ASK1 = 4,
    PRICE_LATEST = 5,
    PRICE_BID1 = 6,
    PRICE_BID2 = 7,
    PRICE_BID3 = 8,
    PRICE_BID4 = 9,
    PRICE_BID5 = 10,
    PRICE_FIXED = 11, ///< the order's `m_dPrice`
    PRICE_MARKET = 12,
    PRICE_RESTING = 13,     ///< the best price on the order's own side
    PRICE_COUNTERPARTY = 14 ///< the best price on the other side
};

/// The state of an order command: `COrderInfo::m_eStatus`. From `COMMAND_FINISHED` on, no update follows.
enum EOrderCommandStatus : int {
    COMMAND_RISK_CHECKING = -1,
    COMMAND_AWAITING_APPROVAL = 0,
    COMMAND_REJECTED = 1,
    COMMAND_RUNNING = 2,
    COMMAND_CANCELLING = 3,
    COMMAND_FINISHED = 4,
    COMMAND_CANCELLED = 5,
    COMMAND_FORCE_CANCELLED = 6,
    COMMAND_RISK_REJECTED = 7
};

/// The state of an order at the exchange: `m_nOrderStatus`.
enum EEntrustStatus : int {
    ENTRUST_NOT_REPORTED = 48,
    ENTRUST_AWAITING_REPORT = 49,
    ENTRUST_REPORTED = 50,
    ENTRUST_REPORTED_CANCEL_PENDING = 51,
    ENTRUST_PARTLY_FILLED_CANCEL_PENDING = 52,
    ENTRUST_PARTLY_CANCELLED = 53,
    ENTRUST_CANCELLED = 54,
    ENTRUST_PARTLY_FILLED = 55,
    ENTRUST_FILLED = 56,
    ENTRUST_REJECTED = 57,
    ENTRUST_CONFIRMED = 86,
    ENTRUST_UNKNOWN = 255
};

/// What became of the last request about an exchange order: `m_nOrderSubmitStatus`.
enum EEntrustSubmitStatus : int {
    SUBMIT_ORDER_SENT = 48,
    SUBMIT_CANCEL_SENT = 49,
    SUBMIT_CHANGE_SENT = 50,
    SUBMIT_ACCEPTED = 51,
    SUBMIT_ORDER_REJECTED = 52,
    SUBMIT_CANCEL_REJECTED = 53,
    SUBMIT_CHANGE_REJECTED = 54
};

/// The category of an exchange order: `m_eEntrustType`.
enum EEntrustType : int {
    ENTRUST_TYPE_TRADE = 48,
    ENTRUST_TYPE_QUERY = 49,
    ENTRUST_TYPE_CANCEL = 50,
    ENTRUST_TYPE_SUPPLEMENT = 51,
    ENTRUST_TYPE_CONFIRM = 52,
    ENTRUST_TYPE_BLOCK_TRADE = 53,
    ENTRUST_TYPE_FINANCING = 54,
    ENTRUST_TYPE_SECURITIES_LENDING = 55,
    ENTRUST_TYPE_CREDIT_CLOSE = 56,
    ENTRUST_TYPE_CREDIT_ORDINARY = 57,
    ENTRUST_TYPE_CANCEL_AND_REORDER = 58,
    ENTRUST_TYPE_EXERCISE = 59,
    ENTRUST_TYPE_LOCK = 60,
    ENTRUST_TYPE_UNLOCK = 61
};

/// The side of an order or a deal; for a position, buy means long: `m_nDirection`.
enum EDirection : int { DIRECTION_BUY = 48, DIRECTION_SELL = 49, DIRECTION_PLEDGE_OUT = 66, DIRECTION_PLEDGE_IN = 81 };

/// Whether a position is opened or closed: `m_nOffsetFlag`.
enum EOffsetFlag : int {
    OFFSET_UNKNOWN = -1,
    OFFSET_OPEN = 48,  ///< for stocks, a purchase
    OFFSET_CLOSE = 49, ///< for stocks, a sale
    OFFSET_FORCE_CLOSE = 50,
    OFFSET_CLOSE_TODAY = 51,
    OFFSET_CLOSE_YESTERDAY = 52,
    OFFSET_FORCE_REDUCE = 53,
    OFFSET_LOCAL_FORCE_CLOSE = 54,
    OFFSET_PLEDGE_OUT = 66,
    OFFSET_PLEDGE_IN = 81
};

/// The purpose declared for a futures order: `m_nHedgeFlag`.
enum EHedgeFlag : int { HEDGE_FLAG_SPECULATION = 49, HEDGE_FLAG_ARBITRAGE = 50, HEDGE_FLAG_HEDGE = 51 };

/// How the broker priced an exchange order: `m_nOrderPriceType`. Brokers have many more, from 52 up.
enum EBrokerPriceType : int { BROKER_PRICE_MARKET = 49, BROKER_PRICE_LIMIT = 50, BROKER_PRICE_BEST = 51 };

} // namespace kvi
