#include "implement/Markets.h"

namespace kvi {

using pqservice::EKVBrokerType;
using pqservice::EKvTraderType;

// Each futures exchange goes by two codes.
bool isCommodityFuturesMarket(std::string_view market) {
    return market == "DF" || market == "DCE" || market == "ZF" || market == "CZCE" || market == "SF" ||
           market == "SHFE";
}

bool isFuturesMarket(std::string_view market) {
    return isCommodityFuturesMarket(market) || market == "IF" || market == "CFFEX";
}

bool isStockMarket(std::string_view market) {
    return market == "SH" || market == "SZ";
}

bool mayTrade(EKVBrokerType brokerType, std::string_view market) {
    if (isFuturesMarket(market)) {
        return brokerType == EKVBrokerType::Futures;
    }
    if (isStockMarket(market)) {
        return brokerType == EKVBrokerType::Stock || brokerType == EKVBrokerType::Credit;
    }
    return market != "SHO" || brokerType == EKVBrokerType::StockOption;
}

std::string toUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

std::string stripDigits(std::string_view instrument) {
    std::string product(instrument);
    std::erase_if(product, [](char c) { return c >= '0' && c <= '9'; });
    return product;
}

EKvTraderType traderTypeOfBroker(EKVBrokerType brokerType) {
    switch (brokerType) {
    case EKVBrokerType::Futures:
        return EKvTraderType::Futures;
    case EKVBrokerType::Stock:
        return EKvTraderType::Stock;
    case EKVBrokerType::Credit:
        return EKvTraderType::Credit;
    case EKVBrokerType::StockOption:
        return EKvTraderType::StockOption;
    default:
        return EKvTraderType::AllScreens;
    }
}

EKvTraderType traderTypeOfCommand(EKvTraderType tradeType) {
    switch (tradeType) {
    case EKvTraderType::Stock:
    case EKvTraderType::Futures:
    case EKvTraderType::Combination:
    case EKvTraderType::Credit:
    case EKvTraderType::GoldDeferred:
        return tradeType;
    default:
        return EKvTraderType::AllScreens;
    }
}

} // namespace kvi
