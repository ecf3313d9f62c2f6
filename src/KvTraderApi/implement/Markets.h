#pragma once

#include "records/Records.h"

#include <string>
#include <string_view>

namespace kvi {

/// These take a market code in upper case.
/// @{
bool isCommodityFuturesMarket(std::string_view market);
bool isFuturesMarket(std::string_view market);
bool isStockMarket(std::string_view market);

/// Whether an account of that type may trade there. A market we do not know is left to the server.
bool mayTrade(pqservice::EKVBrokerType brokerType, std::string_view market);
/// @}

/// Raises the ASCII letters, whatever the locale.
std::string toUpper(std::string_view text);

/// An instrument's product: "IF2412" gives "IF".
std::string stripDigits(std::string_view instrument);

inline pqservice::EKVBrokerType brokerTypeOf(const pqservice::CAccountInfo& account) {
    return static_cast<pqservice::EKVBrokerType>(account.m_nBrokerType);
}

/// The trade type of a command for an account of that type.
pqservice::EKvTraderType traderTypeOfBroker(pqservice::EKVBrokerType brokerType);

/// The trader id under which a command of that trade type is cancelled.
pqservice::EKvTraderType traderTypeOfCommand(pqservice::EKvTraderType tradeType);

} // namespace kvi
