#pragma once

#include "records/Records.h"
#include "standin/Server.h"

#include <map>
#include <string_view>
#include <vector>

namespace standin {

/// Just enough of a trading service to run the library against: a fixture, not an exchange.
///
/// There is one user, with an account of each kind. Everything costs `kMarketPrice`: an order with a lower fixed price
/// waits until it is cancelled, and any other is filled at once. `serve` is for one thread at a time.
class TradingDesk {
public:
    static constexpr char kUser[] = "demo";
    static constexpr char kPassword[] = "demo-password";

    static constexpr char kFuturesAccount[] = "1001";
    static constexpr char kStockAccount[] = "2001";
    static constexpr char kCreditAccount[] = "3001";
    static constexpr char kOptionAccount[] = "6001";

    static constexpr char kSessionTag[] = "session-1";
    static constexpr char kTradingDay[] = "20260105";
    static constexpr int kProductId = 11;
    static constexpr int kWorkFlowId = 21;
    static constexpr double kMarketPrice = 10;

    TradingDesk();

    /// A `Server::Handler`. Throws for a function it does not know.
    void serve(const Call& call);

    /// A fresh copy of what "getUserInfo" answers.
    static pqservice::CGetUserInfoRespPtr userInfo();

private:
    struct Command {
        pqservice::COrderCommandPtr record;
        std::vector<pqservice::COrderDetailPtr> orders;
    };

    void queryCommands(const Call& call) const;
    void queryData(const Call& call) const;
    void createCommand(const Call& call);
    void cancelCommand(const Call& call);
    void cancelOrder(const Call& call);

    pqservice::COrderDetailPtr place(const Call& call, int commandId, const pqservice::CCodeOrderParam& param);
    void fill(const Call& call, const pqservice::COrderDetailPtr& order);

    std::map<int, Command> m_commands;
    std::vector<pqservice::CDealDetailPtr> m_deals;
    int m_lastCommandId = 0;
    int m_lastOrderNumber = 0;
};

} // namespace standin
