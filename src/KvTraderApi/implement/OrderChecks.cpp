#include "implement/OrderChecks.h"

#include "implement/Errors.h"
#include "implement/Markets.h"
#include "implement/TextField.h"
#include "utils/Gbk.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace kvi {
namespace {

using utils::gbk;
using utils::PQError;

constexpr double kPriceTolerance = 0.00001;
constexpr double kShortestInterval = 0.5;

PQError invalid(const std::string& why) {
    return makePQError(why, utils::kErrorInvalidParameter);
}

PQError checkPrice(int priceType, double price) {
    if (priceType == PRICE_FIXED && (isZero(price) || price == kUnsetDouble || !std::isfinite(price))) {
        return invalid(gbk<"下单失败，账号报价非法">());
    }
    return {};
}

PQError checkMarket(std::string_view market, pqservice::EKVBrokerType brokerType) {
    if (!mayTrade(brokerType, toUpper(market))) {
        return invalid(gbk<"下单失败，账号类型与市场类型不一致">());
    }
    return {};
}

bool isTooShort(double interval) {
    return std::isnan(interval) || interval < kShortestInterval;
}

PQError checkIntervals(const CAlgorithmOrder& order) {
    if (isTooShort(order.m_dPlaceOrderInterval)) {
        return invalid(gbk<"下单失败，下单间隔不得小于 0.5s">());
    }
    if (isTooShort(order.m_dWithdrawOrderInterval)) {
        return invalid(gbk<"下单失败，撤单间隔不得小于 0.5s">());
    }
    return {};
}

PQError clampPriceRange(CAlgorithmOrder& order) {
    // A NaN would slip past both bounds.
    if (std::isnan(order.m_dPriceRangeRate) || std::isnan(order.m_dSuperPrice)) {
        return PQError(utils::kErrorInvalidParameter);
    }
    order.m_dPriceRangeRate = std::clamp(order.m_dPriceRangeRate, 0.0, 1.0);
    const double width = 2 * order.m_dPriceRangeRate;
    order.m_dSuperPrice = std::clamp(order.m_dSuperPrice, -width, width);
    return {};
}

PQError checkGroupSettings(CAlgorithmOrder& settings) {
    if (PQError error = checkIntervals(settings); !error.isSuccess()) {
        return error;
    }
    if (settings.m_ePriceType == PRICE_FIXED) {
        return invalid(gbk<"下单失败，组合交易不支持指定价">());
    }
    return clampPriceRange(settings);
}

/// A group may reach into the other side of the book, but not wait deep in its own.
bool suitsGroup(int priceType, int operation) {
    if (priceType >= PRICE_ASK5 && priceType <= PRICE_ASK2) {
        return operation == OPERATION_BUY;
    }
    if (priceType >= PRICE_BID2 && priceType <= PRICE_BID5) {
        return operation == OPERATION_SELL;
    }
    return true;
}

} // namespace

bool isZero(double value) {
    return std::abs(value) <= kPriceTolerance;
}

PQError checkOrdinaryOrder(const COrdinaryOrder& order, pqservice::EKVBrokerType brokerType) {
    const PQError error = checkPrice(order.m_ePriceType, order.m_dPrice);
    return error.isSuccess() ? checkMarket(textOf(order.m_strMarket), brokerType) : error;
}

PQError checkAlgorithmOrder(CAlgorithmOrder& order, pqservice::EKVBrokerType brokerType) {
    for (const PQError& error : {checkIntervals(order), checkMarket(textOf(order.m_strMarket), brokerType),
                                 checkPrice(order.m_ePriceType, order.m_dPrice)}) {
        if (!error.isSuccess()) {
            return error;
        }
    }
    return clampPriceRange(order);
}

PQError checkGroupOrder(CGroupOrder& order) {
    if (order.m_nOrderNum < 0 || order.m_nOrderNum > kMaxGroupEntries) {
        return PQError(utils::kErrorInvalidParameter);
    }
    CAlgorithmOrder& settings = order.m_orderParam;
    PQError error = checkGroupSettings(settings);

    // A market that a group cannot hold is reported before any fault of the settings.
    const auto markets = std::span(order.m_strMarketList).first(order.m_nOrderNum);
    for (const auto& market : markets) {
        if (!isStockMarket(toUpper(textOf(market)))) {
            return invalid(gbk<"下单失败，组合交易只支持股票">());
        }
    }
    if (error.isSuccess() && !markets.empty() && !suitsGroup(settings.m_ePriceType, settings.m_eOperationType)) {
        return makePQError(gbk<"下单失败，组合交易暂不支持买卖2345报单">(), utils::kErrorFreeText);
    }
    return error;
}

} // namespace kvi
