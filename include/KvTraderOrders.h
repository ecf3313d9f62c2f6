#pragma once

// The three kinds of order that an application hands to KvTraderApi::order.
//
// Texts are GBK and end at a zero byte, or at the field's width if there is none. An "account key" is the account's
// sub-account if it has one, and otherwise its account id.

#include "KvTraderExport.h"
#include "KvTraderValues.h"

namespace kvi {

/// One plain order for one instrument.
///
/// The market must suit the account: "SH" and "SZ" need a stock or credit account, "SHO" a stock-options account, and
/// "CFFEX" ("IF"), "SHFE" ("SF"), "DCE" ("DF") and "CZCE" ("ZF") a futures account. Other markets are left to the
/// server.
struct KVI_EXPORT COrdinaryOrder {
    KVI_VALUE_STRUCT(COrdinaryOrder);

    char m_strAccountID[32] = {};               ///< account key
    double m_dPrice = kUnsetDouble;             ///< for `PRICE_FIXED`, which needs it set, finite and not zero
    double m_dSuperPrice = 0;                   ///< offset from the chosen price
    int m_nVolume = kUnsetInt;                  ///< quantity
    char m_strMarket[32] = {};                  ///< market code, in either case
    char m_strInstrument[32] = {};              ///< instrument code
    int m_ePriceType = PRICE_ASK5;              ///< `EPriceType`
    int m_eOperationType = OPERATION_OPEN_LONG; ///< `EOperationType`
    int m_nHedgeFlag = HEDGE_FLAG_SPECULATION;  ///< `EHedgeFlag`
    double m_dOccurBalance = 0;                 ///< the amount of an `OPERATION_REPAY_DIRECTLY`
    double m_dReserved = 0;                     ///< unused
};

/// An order that the server works off as a series of child orders. Markets and accounts pair as for `COrdinaryOrder`.
///
/// `order` writes back what it adjusts: the market in upper case, and the two values it keeps within bounds.
struct KVI_EXPORT CAlgorithmOrder {
    KVI_VALUE_STRUCT(CAlgorithmOrder);

    char m_strAccountID[32] = {};               ///< account key
    char m_strMarket[32] = {};                  ///< market code, in either case
    char m_strInstrument[32] = {};              ///< instrument code
    double m_dPrice = kUnsetDouble;             ///< for `PRICE_FIXED`, which needs it set, finite and not zero
    double m_dSuperPrice = 0;                   ///< a child's price offset; kept within twice the range rate
    int m_nSuperPriceStart = 0;                 ///< the child order from which the offset applies
    double m_dPriceRangeRate = kUnsetDouble;    ///< how far the price may move either way; kept in 0..1, unset is 1
    int m_nVolume = kUnsetInt;                  ///< total quantity
    double m_dSingleVolumeRate = kUnsetDouble;  ///< a child's quantity, as a share of `m_eSingleVolumeType`
    int m_nSingleNumMin = kUnsetInt;            ///< smallest quantity of a child
    int m_nSingleNumMax = kUnsetInt;            ///< largest quantity of a child
    int m_nLastVolumeMin = kUnsetInt;           ///< smallest quantity of the last child
    double m_dPlaceOrderInterval = 30;          ///< seconds between children; at least 0.5
    double m_dWithdrawOrderInterval = 30;       ///< seconds until a child is withdrawn; at least 0.5
    int m_nMaxOrderCount = 300;                 ///< most children
    int m_nValidTimeStart = kUnsetInt;          ///< seconds since 1970; unset is now, by the server's clock
    int m_nValidTimeEnd = kUnsetInt;            ///< unset is half an hour after the start, in a group seven hours
    int m_eOperationType = OPERATION_OPEN_LONG; ///< `EOperationType`
    int m_eSingleVolumeType = 5;                ///< basis of a child's quantity: 5 the best bid's, 12 the position
    int m_ePriceType = PRICE_COUNTERPARTY;      ///< `EPriceType`
    int m_nHedgeFlag = HEDGE_FLAG_SPECULATION;  ///< `EHedgeFlag`
    int m_eOverFreqOrderMode = 0;               ///< how the server treats children that come too often: 0 or 1
};

/// The most entries of a `CGroupOrder`.
constexpr int kMaxGroupEntries = 500;

/// One algorithmic order over a basket of "SH" and "SZ" stocks.
///
/// `PRICE_FIXED` is refused. Ask levels 2 to 5 go only with `OPERATION_BUY`, bid levels 2 to 5 only with
/// `OPERATION_SELL`.
struct KVI_EXPORT CGroupOrder {
    KVI_VALUE_STRUCT(CGroupOrder);

    CAlgorithmOrder m_orderParam; ///< what all entries share; its market, instrument, price and volume are not used
    char m_strMarketList[kMaxGroupEntries][32] = {};     ///< each entry's market code, in either case
    char m_strInstrumentList[kMaxGroupEntries][32] = {}; ///< each entry's instrument code
    int m_nVolumeList[kMaxGroupEntries] = {};            ///< each entry's quantity
    int m_nOrderNum = 0;                                 ///< entries in use, from the first: 0 to 500
};

} // namespace kvi
