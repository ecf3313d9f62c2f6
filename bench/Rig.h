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
    /// Logs as a user who keeps our sample configuration: `kShippedLogProperties`, watched as the sample settings ask.
    static void useShippedLogging();

    /// Has the handler serve all requests from now on.
    void serveWith(standin::Server::Handler handler);

    /// A handler that gives each order an id and nothing more, so that the server's share stays small.
    static void acknowledge(const standin::Call& call);

    /// Places an ordinary order, each time for another instrument, price and quantity.
    void placeOrder();

    kvi::KvTraderApi& api() { return *m_api; }
    std::uint16_t port() const { return m_server->port(); }
    standin::Server& server() { return *m_server; }

    /// Logins, orders and whole queries that succeeded.
    Answers answers;
    /// Order details pushed to the application.
    Answers pushes;

private:
    void onConnected(bool success, const char* errorMsg) override;
    void onUserLogin(const char*, const char*, int, const kvi::KvError& error) override { count(error); }
    void onOrder(int, int, const kvi::KvError& error) override { count(error); }
    void onReqOrderDetail(const char*, int, const kvi::COrderDetail*, bool isLast, const kvi::KvError& error) override;
    void onRtnOrderDetail(const kvi::COrderDetail* /*data*/) override { pushes.add(); }
    void count(const kvi::KvError& error);

    std::vector<kvi::COrdinaryOrder> m_orders;
    int m_placed = 0;

    standin::TradingDesk m_desk;
    std::mutex m_mutex;
    standin::Server::Handler m_handler;
    std::unique_ptr<standin::Server> m_server;
    std::unique_ptr<kvi::KvTraderApi> m_api;
};

/// The share of the wall time that the stand-in's thread was busy, over the measurements it was given. Near 1, the
/// stand-in is what limits the rate, and a ratio of rates would tell nothing about the client.
class ServerLoad {
public:
    explicit ServerLoad(const standin::Server& server) : m_server(server) {}

    double during(auto measure) {
        const Clock::time_point start = Clock::now();
        const std::chrono::nanoseconds busy = m_server.processorTime();
        const auto result = measure();
        m_busy += m_server.processorTime() - busy;
        m_wall += Clock::now() - start;
        return result;
    }

    double share() const { return std::chrono::duration<double>(m_busy) / m_wall; }

private:
    const standin::Server& m_server;
    std::chrono::nanoseconds m_busy{};
    Clock::duration m_wall{};
};

/// How many different inputs a measurement goes through. One repeated input would flatter zlib and the caches.
inline constexpr int kVariants = 1024;

inline constexpr char kAuthorityFile[] = "../config/server.crt";
/// Where the sample settings have it; scripts/bench puts it there, and the folder for its logs beside the bench.
inline constexpr char kShippedLogProperties[] = "../config/traderApi.log4cxx";

} // namespace bench
