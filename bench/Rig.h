#pragma once

#include "KvTraderApi.h"
#include "bench/Answers.h"
#include "standin/TradingDesk.h"

#include <memory>
#include <mutex>
#include <random>

namespace bench {

/// The library, logged in to the stand-in over TLS on loopback, in the current folder.
class Rig final : private kvi::KvTraderApiCallback {
public:
    Rig();
    ~Rig() override;

    /// "WARN" to begin with.
    static void setLogLevel(const std::string& level);

    /// Has the handler serve all requests from now on.
    void serveWith(standin::Server::Handler handler);

    /// A handler that gives each order an id and nothing more, so that the server's share stays small.
    static void acknowledge(const standin::Call& call);

    /// Places an ordinary order, each time for another instrument, price and quantity.
    void placeOrder();

    kvi::KvTraderApi& api() { return *m_api; }
    std::uint16_t port() const { return m_server->port(); }

    /// Logins, orders and whole queries that succeeded.
    Answers answers;

private:
    void onConnected(bool success, const char* errorMsg) override;
    void onUserLogin(const char*, const char*, int, const kvi::KvError& error) override { count(error); }
    void onOrder(int, int, const kvi::KvError& error) override { count(error); }
    void onReqOrderDetail(const char*, int, const kvi::COrderDetail*, bool isLast, const kvi::KvError& error) override;
    void count(const kvi::KvError& error);

    std::vector<kvi::COrdinaryOrder> m_orders;
    int m_placed = 0;

    standin::TradingDesk m_desk;
    std::mutex m_mutex;
    standin::Server::Handler m_handler;
    std::unique_ptr<standin::Server> m_server;
    std::unique_ptr<kvi::KvTraderApi> m_api;
};

/// How many different inputs a measurement goes through. One repeated input would flatter zlib and the caches.
inline constexpr int kVariants = 1024;

inline constexpr char kAuthorityFile[] = "../config/server.crt";

} // namespace bench
