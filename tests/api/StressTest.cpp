#include "api/ApiFixture.h"

#include <atomic>
#include <set>

namespace support {
namespace {

constexpr int kThreads = 4;
constexpr int kCuts = 5;
constexpr int kOrdersBetweenCuts = 40;
/// Keeps the test bounded should the cuts never come.
constexpr int kMostRequests = 200'000;
constexpr int kLoginId = -2;

/// Keeps the books on every request, and logs in again whenever the line comes back.
class Ledger final : public kvi::KvTraderApiCallback {
public:
    explicit Ledger(kvi::KvTraderApi& api) : m_api(api) {}

    /// Waits until the line is up and few requests are open. Nothing once the cuts are over.
    std::optional<int> open() {
        std::unique_lock lock(m_mutex);
        const bool ready = m_changed.wait_for(lock, kDeadline, [this] { return m_trading && m_open.size() < 32; });
        if (!ready || m_losses >= kCuts || m_lastId >= kMostRequests) {
            return std::nullopt;
        }
        m_open.insert(++m_lastId);
        return m_lastId;
    }

    void expectSettled() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, kDeadline, [this] { return m_open.empty(); });
        EXPECT_THAT(m_open, testing::IsEmpty());
        EXPECT_GE(m_losses, kCuts);
        EXPECT_GT(m_failedOrders, 0);
        EXPECT_GT(lastOrderId, 0);
    }

    std::atomic<int> lastOrderId = 0;

private:
    using KvError = kvi::KvError;

    void onConnected(bool success, const char*) override {
        if (success) {
            m_api.userLogin(TradingDesk::kUser, TradingDesk::kPassword, kLoginId);
        }
        // Requests go on as soon as the line is back, so that they race with the login.
        const std::lock_guard lock(m_mutex);
        m_losses += success ? 0 : 1;
        m_trading = success && m_losses > 0;
        m_changed.notify_all();
    }

    void onUserLogin(const char*, const char*, int, const KvError& error) override {
        const std::lock_guard lock(m_mutex);
        m_trading = error.isSuccess();
        m_changed.notify_all();
    }

    void onOrder(int requestId, int orderId, const KvError& error) override {
        const std::lock_guard lock(m_mutex);
        if (error.isSuccess()) {
            lastOrderId = orderId;
        } else {
            ++m_failedOrders;
        }
        close(requestId);
    }

    void onReqDealDetail(const char*, int requestId, const kvi::CDealDetail*, bool isLast, const KvError&) override {
        const std::lock_guard lock(m_mutex);
        if (isLast) {
            close(requestId);
        }
    }

    void onCancel(int requestId, const KvError&) override {
        const std::lock_guard lock(m_mutex);
        close(requestId);
    }

    void close(int requestId) {
        EXPECT_EQ(m_open.erase(requestId), 1) << "request " << requestId << " ended twice";
        m_changed.notify_all();
    }

    kvi::KvTraderApi& m_api;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<int> m_open;
    int m_lastId = 0;
    int m_losses = 0;
    int m_failedOrders = 0;
    bool m_trading = false;
};

using Stress = ApiTest;

TEST_F(Stress, EveryRequestEndsOnceWhileTheLineKeepsDropping) {
    configure("reconnectSecond = 1\nnetThreadNum = 4");
    script("createCommand", [orders = std::make_shared<int>()](const Call& call) {
        const int id = ++*orders;
        call.push("pushData", standin::dataPush(makeAccount("2001"), makeCommand(id, kvi::COMMAND_RUNNING)));
        id % kOrdersBetweenCuts == 0 ? call.hangUp() : call.reply(doc({{"id", id}}));
    });
    Ledger ledger(*api);
    api->setCallback(&ledger);
    ASSERT_TRUE(api->init());

    std::vector<std::jthread> traders(kThreads);
    for (std::jthread& trader : traders) {
        trader = std::jthread([&] {
            const kvi::COrdinaryOrder order = purchase();
            while (const std::optional<int> id = ledger.open()) {
                switch (*id % 3) {
                case 0:
                    api->order(&order, *id);
                    break;
                case 1:
                    api->reqDealDetail(TradingDesk::kStockAccount, *id);
                    break;
                default:
                    api->cancel(ledger.lastOrderId, *id);
                }
            }
        });
    }
    traders.clear();
    ledger.expectSettled();
    api->release();
    api->join();
}

} // namespace
} // namespace support
