/*
 * Answers the requests of a trading client from memory, with fixed prices and funds in place of a
 * market. `serve` picks a function by the name in the call, and that function answers through the
 * same `Call`, in some cases with pushes as well. A new command passes through `createCommand`,
 * `place` and, if its price allows, `fill`, and each change of an order's status is pushed as it
 * happens. Orders and commands are changed in place behind shared pointers, so later queries and
 * cancellations see their latest state. Nothing here is locked, so calls must come one after
 * another.
 */
#include "standin/TradingDesk.h"

#include "records/GetField.h"
#include "records/NestedRecords.h"
#include "records/Registration.h"
#include "standin/Documents.h"
#include "utils/Constants.h"
#include "utils/Encoding.h"
#include "utils/Gbk.h"
#include "utils/PQError.h"
#include "utils/Strings.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace standin {
namespace {

using namespace pqservice;
using bson::BSONObjBuilder;
using utils::gbk;

constexpr int kWrongPassword = 8;
constexpr int kNoSuchUser = 9;
constexpr int kPlatformId = 7;
// Reported as both balance and available funds; deals do not reduce it.
constexpr double kFunds = 1'000'000;

template <class Record>
Record parameter(const Call& call, std::string_view name) {
    // `Record` must be default-constructible and have a `fromBson` overload. Each call decodes
    // anew, so the result belongs to the caller.
    Record record;
    fromBson(record, call.param()[name].embeddedObject());
    return record;
}

// The accounts made here share platform and broker ID, and differ in type and account ID alone.
CAccountInfoPtr makeAccount(EKVBrokerType type, std::string_view id) {
    auto account = std::make_shared<CAccountInfo>();
    account->m_nBrokerType = static_cast<int>(type);
    account->m_nPlatformID = kPlatformId;
    account->m_strBrokerID = "B1";
    account->m_strAccountID = id;
    return account;
}

/// Answers a login, and a logout just the same.
void logInUser(const Call& call) {
    BSONObjBuilder reply;
    reply.append("currenttime", static_cast<int>(std::time(nullptr)));
    // The user is checked first, so an unknown user with a wrong password gets 9, not 8. The
    // password is expected as the lower-case hex text of its SHA-1 digest, and the same digest in
    // upper case is refused.
    if (call.param()["user"].string() != TradingDesk::kUser) {
        reply.append("result", kNoSuchUser).append("reason", "user");
    } else if (call.param()["pass"].string() != utils::toHexLower(utils::sha1Digest(TradingDesk::kPassword))) {
        reply.append("result", kWrongPassword).append("reason", "password");
    } else {
        reply.append("result", 0).append("sessionTag", TradingDesk::kSessionTag);
    }
    // Refusals leave through `reply` too, so the client sees a call that went through and has to
    // look at "result".
    call.reply(reply.done());
}

// Accepts whatever account the request names and echoes it in the push, without comparing it with
// those in `userInfo`.
void logInAccount(const Call& call) {
    call.reply({});
    call.push("pushLoginStatus", BSONObjBuilder()
                                     .append("accountInfo", call.param()["req"].embeddedObject())
                                     .append("status", static_cast<int>(EBROKER_LOGIN_STATUS::Ready))
                                     .done());
}

void tellTradingDays(const Call& call) {
    BSONObjBuilder reply;
    appendValue("markets", reply, std::vector<std::string>{"SH"});
    appendValue("tradeDays", reply, std::vector<std::string>{TradingDesk::kTradingDay});
    call.reply(reply.done());
}

void tellPrice(const Call& call) {
    // Exchange and instrument are copied from the request, so any instrument has a price, and the
    // same one.
    const auto request = parameter<QueryPriceReq>(call, "req");
    const auto price = std::make_shared<CPriceData>();
    price->m_strExchangeID = request.exchangeId;
    price->m_strInstrumentID = request.instrumentId;
    price->m_strInstrumentName = gbk<"示例股份">();
    price->m_dLastPrice = TradingDesk::kMarketPrice;
    call.reply(withRecord("resp", price));
}

IDataPtr fundsOf(const CAccountInfoPtr& account) {
    const auto funds = std::make_shared<CAccountDetail>();
    funds->m_accountInfo = account;
    funds->m_strStatus = gbk<"正常">();
    funds->m_strTradingDate = TradingDesk::kTradingDay;
    funds->m_dBalance = kFunds;
    funds->m_dAvailable = kFunds;
    return funds;
}

// Filled and cancelled orders are final: both ways of cancelling ask this first.
bool isWaiting(const COrderDetail& order) {
    return order.m_nOrderStatus == EEntrustStatus::Reported;
}

// Sets the status before building the push, which carries the whole record. The push names the
// account of the first order parameter, even if later ones use another, and none if there are no
// parameters.
void setStatus(const Call& call, const COrderCommandPtr& command, EOrderCommandStatus status) {
    command->m_eStatus = status;
    const auto& params = command->m_stockParams;
    call.push("pushData", dataPush(params.empty() ? nullptr : params.front().m_account, command));
}

// The record is turned into BSON here, so fields set afterwards reach the client only with another
// push or a query.
void setStatus(const Call& call, const COrderDetailPtr& order, EEntrustStatus status) {
    order->m_nOrderStatus = status;
    call.push("pushData", dataPush(order->m_accountInfo, order));
}

bson::BSONObj nothingToCancel() {
    return refusal(utils::kErrorFreeText, gbk<"没有可撤的委托">());
}

} // namespace

TradingDesk::TradingDesk() {
    registerAllTypes();
}

CGetUserInfoRespPtr TradingDesk::userInfo() {
    const auto step = std::make_shared<CProductWorkFlowNode>();
    step->m_users = {"supervisor", kUser};

    const auto flow = std::make_shared<CProductWorkFlow>();
    flow->m_nId = kWorkFlowId;
    flow->m_nProductId = kProductId;
    flow->m_nodes = {step};
    flow->m_accounts = {
        makeAccount(EKVBrokerType::Futures, kFuturesAccount), makeAccount(EKVBrokerType::Stock, kStockAccount),
        makeAccount(EKVBrokerType::Credit, kCreditAccount), makeAccount(EKVBrokerType::StockOption, kOptionAccount)};

    const auto product = std::make_shared<CProduct>();
    product->m_workFlows = {flow};

    auto info = std::make_shared<CGetUserInfoResp>();
    info->m_products = {product};
    // Both lists point to the same account objects, so a change to one through either list shows
    // in the other.
    info->m_accounts = flow->m_accounts;
    return info;
}

void TradingDesk::serve(const Call& call) {
    const std::string_view function = call.function();
    // The method is tested before the name, so a proxy call ends up at the login whatever function
    // it asks for.
    if (call.method == utils::kProxyMethod) {
        logInUser(call);
    } else if (function == "getMarketAndTradeDay") {
        tellTradingDays(call);
    } else if (function == "queryCommands") {
        queryCommands(call);
    } else if (function == "getUserInfo") {
        call.reply(withRecord("response", userInfo()));
    } else if (function == "login") {
        logInAccount(call);
    } else if (function == "queryData") {
        queryData(call);
    } else if (function == "queryPrice") {
        tellPrice(call);
    } else if (function == "createCommand") {
        createCommand(call);
    } else if (function == "updateCommandStatus") {
        cancelCommand(call);
    } else if (function == "cancel") {
        cancelOrder(call);
    } else if (function == "order") {
        // Acknowledged without a trace: no order is stored or pushed, and queries will not show
        // it.
        call.reply({});
    } else {
        // The server turns the exception into a failed call with this text.
        throw std::runtime_error("the stand-in does not serve " + std::string(function));
    }
}

void TradingDesk::queryCommands(const Call& call) const {
    std::vector<IDataPtr> commands;
    // The map is sorted by ID, so commands come out oldest first, finished and cancelled ones
    // included.
    for (const auto& [id, command] : m_commands) {
        commands.push_back(command.record);
    }
    call.reply(withRecords("cmds", commands));
}

void TradingDesk::queryData(const Call& call) const {
    const auto request = parameter<CQueryDataReq>(call, "req");
    std::vector<IDataPtr> items;
    // Matches on the account ID alone; broker type and platform play no part.
    const auto addOwn = [&](const auto& records) {
        std::ranges::copy_if(records, std::back_inserter(items), [&](const auto& record) {
            return record->m_accountInfo->m_strAccountID == request.account->m_strAccountID;
        });
    };
    // Funds are made up for whichever account is asked about. A type that none of these branches
    // knows gets an empty list.
    if (request.metaType == CAccountDetail::kTypeId) {
        items.push_back(fundsOf(request.account));
    } else if (request.metaType == CDealDetail::kTypeId) {
        addOwn(m_deals);
    } else if (request.metaType == COrderDetail::kTypeId) {
        for (const auto& [id, command] : m_commands) {
            addOwn(command.orders);
        }
    }
    call.reply(withRecords("resp", items));
}

void TradingDesk::createCommand(const Call& call) {
    // IDs start at 1, and replace whatever ID the client put into the command.
    const int id = ++m_lastCommandId;
    Command command{std::make_shared<COrderCommand>(parameter<COrderCommand>(call, "cmd")), {}};
    command.record->m_nID = id;

    // The first update overtakes the reply, as it may with a real server.
    setStatus(call, command.record, EOrderCommandStatus::Running);
    call.reply(BSONObjBuilder().append("id", id).done());

    // Stays true for a command without parameters, which therefore finishes at once.
    bool allFilled = true;
    for (const CCodeOrderParam& param : command.record->m_stockParams) {
        command.orders.push_back(place(call, id, param));
        // With the market at 10, a fixed price of 9.5 waits while 10 or 12 is filled, for buying
        // and selling alike. Other price types are filled whatever price they carry. One waiting
        // order is enough to keep the command running.
        if (param.m_ePriceType == EPriceType::Fixed && param.m_dFixPrice < kMarketPrice) {
            allFilled = false;
        } else {
            fill(call, command.orders.back());
            // Added before the final status is set, so that the "finished" push carries the full
            // volume.
            command.record->m_dDeltNum += param.m_nNum;
        }
    }
    if (allFilled) {
        setStatus(call, command.record, EOrderCommandStatus::Finished);
    }
    // The client already knows the ID by now, but a request that uses it is served only after this
    // call returns.
    m_commands.emplace(id, std::move(command));
}

COrderDetailPtr TradingDesk::place(const Call& call, int commandId, const CCodeOrderParam& param) {
    auto order = std::make_shared<COrderDetail>();
    order->m_accountInfo = param.m_account;
    order->m_strExchangeID = param.m_stock.m_strMarket;
    order->m_strInstrumentID = param.m_stock.m_strCode;
    // Numbered across all commands, so that `cancelOrder` can find an order by this number alone.
    order->m_strOrderSysID = std::to_string(++m_lastOrderNumber);
    // Any operation other than a sale counts as buying.
    order->m_nDirection = param.m_eOperationType == EOperationType::Sell ? EEntrustBS::Sell : EEntrustBS::Buy;
    order->m_dLimitPrice = param.m_ePriceType == EPriceType::Fixed ? param.m_dFixPrice : kMarketPrice;
    order->m_nVolumeTotalOriginal = param.m_nNum;
    order->m_nVolumeTraded = 0;
    order->m_kvTag = std::make_shared<CKvOrderTag>();
    order->m_kvTag->m_nCommandID = commandId;
    // Comes last because the push must show the order complete.
    setStatus(call, order, EEntrustStatus::Reported);
    return order;
}

void TradingDesk::fill(const Call& call, const COrderDetailPtr& order) {
    // Copies the pointer, not the reference that `emplace_back` returns, so `deal` does not depend
    // on where the vector keeps its elements.
    const auto deal = m_deals.emplace_back(std::make_shared<CDealDetail>());
    deal->m_accountInfo = order->m_accountInfo;
    deal->m_strExchangeID = order->m_strExchangeID;
    deal->m_strInstrumentID = order->m_strInstrumentID;
    deal->m_strOrderSysID = order->m_strOrderSysID;
    // An order is filled whole and once, so its number is enough to make the deal's unique: order
    // 3 gives "T3".
    deal->m_strTradeID = "T" + order->m_strOrderSysID;
    deal->m_nDirection = order->m_nDirection;
    // The deal is struck at the market price, not the order's limit: an order fixed at 12 trades
    // at 10.
    deal->m_dPrice = kMarketPrice;
    deal->m_nVolume = order->m_nVolumeTotalOriginal;
    deal->m_kvTag = order->m_kvTag;
    call.push("pushData", dataPush(deal->m_accountInfo, deal));

    // The deal has been pushed by now; the order follows with its traded volume and price already
    // set.
    order->m_nVolumeTraded = deal->m_nVolume;
    order->m_dTradedPrice = deal->m_dPrice;
    setStatus(call, order, EEntrustStatus::Filled);
}

void TradingDesk::cancelCommand(const Call& call) {
    const auto found = m_commands.find(call.param()["id"].numberInt());
    // An unknown ID and a command already finished or cancelled get the same refusal.
    if (found == m_commands.end() || found->second.record->m_eStatus != EOrderCommandStatus::Running) {
        call.reply(nothingToCancel());
        return;
    }
    call.reply({});
    for (const COrderDetailPtr& order : found->second.orders) {
        // Orders already filled keep their status and their deals, though the command as a whole
        // becomes cancelled.
        if (isWaiting(*order)) {
            setStatus(call, order, EEntrustStatus::Cancelled);
        }
    }
    setStatus(call, found->second.record, EOrderCommandStatus::Cancelled);
}

void TradingDesk::cancelOrder(const Call& call) {
    // The number may come padded with spaces, while the stored one has none.
    const std::string number = utils::trimSpaces(parameter<COrderInfo>(call, "req").m_tag->orderSysId);
    for (const auto& [id, command] : m_commands) {
        for (const COrderDetailPtr& order : command.orders) {
            // A number that belongs to an order no longer waiting matches nothing, and ends in the
            // refusal below.
            if (order->m_strOrderSysID == number && isWaiting(*order)) {
                call.reply({});
                // The command's own status is left alone: it stays running even when its last
                // waiting order goes, and can still be cancelled by its ID.
                setStatus(call, order, EEntrustStatus::Cancelled);
                return;
            }
        }
    }
    call.reply(nothingToCancel());
}

} // namespace standin
