#include "api/ApiFixture.h"

#include <algorithm>
#include <climits>
#include <future>
#include <thread>

namespace support {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

using Threads = ApiTest;

/// How deep the callbacks of a `Retrier` nest on this thread.
thread_local int t_depth = 0;

/// Asks again whenever it is answered, by turns with each of its requests, until it has been answered `limit` times,
/// and notes how deep its callbacks nest.
class Retrier final : public kvi::KvTraderApiCallback {
public:
    using Request = std::function<void(kvi::KvTraderApi&)>;

    Retrier(kvi::KvTraderApi& api, std::vector<Request> requests, long limit = LONG_MAX)
        : m_api(api), m_requests(std::move(requests)), m_limit(limit) {}

    void start() { ask(); }

    /// False if they stop coming before there are `count`: none for the length of the deadline.
    bool awaitAnswers(long count) {
        std::unique_lock lock(m_mutex);
        for (long seen = -1; m_answers < count; seen = m_answers) {
            if (!m_answered.wait_for(lock, kDeadline, [&] { return m_answers >= count || m_answers != seen; })) {
                return false;
            }
        }
        return true;
    }

    long answers() {
        const std::lock_guard lock(m_mutex);
        return m_answers;
    }
    int deepest() const { return m_deepest; }

private:
    void onUserLogin(const char*, const char*, int, const kvi::KvError&) override { answered(); }
    void onOrder(int, int, const kvi::KvError&) override { answered(); }
    void onReqDealDetail(const char*, int, const kvi::CDealDetail*, bool isLast, const kvi::KvError&) override {
        if (isLast) {
            answered();
        }
    }

    void answered() {
        m_deepest = std::max(m_deepest.load(), ++t_depth);
        std::unique_lock lock(m_mutex);
        const long answers = ++m_answers;
        EXPECT_LE(answers, m_asked) << "an answer came twice";
        m_answered.notify_all();
        lock.unlock();
        if (answers < m_limit) {
            ask();
        }
        --t_depth;
    }

    void ask() {
        std::unique_lock lock(m_mutex);
        const Request& request = m_requests[static_cast<std::size_t>(m_asked++) % m_requests.size()];
        lock.unlock();
        request(m_api);
    }

    kvi::KvTraderApi& m_api;
    const std::vector<Request> m_requests;
    const long m_limit;
    std::atomic<int> m_deepest = 0;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    long m_asked = 0;
    long m_answers = 0;
};

void askToLogIn(kvi::KvTraderApi& trader) {
    trader.userLogin(TradingDesk::kUser, TradingDesk::kPassword, 1);
}

/// How long a `release` may take at most: its five seconds, and the log's time.
constexpr auto kLongestRelease = std::chrono::seconds(15);

// One object keeps logging in while the line is down; another one's release stops the threads of both, and neither
// waits for the first to stop asking, nor keeps it from being answered.
TEST_F(Threads, AReleaseReturnsWhileAnotherObjectRetriesForEver) {
    const std::unique_ptr<kvi::KvTraderApi> retrying(kvi::KvTraderApi::createKvTraderApi("127.0.0.1:1"));
    const std::unique_ptr<kvi::KvTraderApi> releasing(kvi::KvTraderApi::createKvTraderApi("127.0.0.1:1"));
    Retrier retrier(*retrying, {askToLogIn});
    Application quiet;
    retrying->setCallback(&retrier);
    releasing->setCallback(&quiet);
    ASSERT_TRUE(retrying->init());
    ASSERT_TRUE(releasing->init());
    retrier.start();
    ASSERT_TRUE(retrier.awaitAnswers(1000));

    auto released = std::async(std::launch::async, [&] {
        releasing->release();
        releasing->join();
    });
    ASSERT_EQ(released.wait_for(kLongestRelease), std::future_status::ready);
    EXPECT_TRUE(retrier.awaitAnswers(retrier.answers() + 1000));

    auto retired = std::async(std::launch::async, [&] {
        retrying->release();
        retrying->join();
    });
    ASSERT_EQ(retired.wait_for(kLongestRelease), std::future_status::ready);
    EXPECT_EQ(retrier.deepest(), 1);
}

// Answers to requests made on four threads while the line is down reach the object's strand from everywhere at once.
// The promise is on docs/threads.md, "Callbacks".
TEST_F(Threads, OneObjectsCallbacksNeverOverlapOnSeveralThreads) {
    configure("reconnectSecond = 0\nnetThreadNum = 4");
    start();
    // Shared with the reaction, which is still running for a moment when the last report has been taken.
    struct Overlaps {
        std::atomic<int> inside = 0;
        std::atomic<int> most = 0;
    };
    const auto overlaps = std::make_shared<Overlaps>();
    app.react([overlaps](const std::string&) {
        const int now = ++overlaps->inside;
        overlaps->most = std::max(overlaps->most.load(), now);
        // Long enough to be caught in the act.
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
             std::chrono::steady_clock::now() < until;) {
        }
        --overlaps->inside;
    });
    server->dropConnections();
    app.await("onConnected false");
    {
        std::vector<std::jthread> askers(4);
        for (std::jthread& asker : askers) {
            asker = std::jthread([this] {
                const kvi::COrdinaryOrder order = purchase();
                for (int i = 0; i < 100; ++i) {
                    api->userLogin(TradingDesk::kUser, TradingDesk::kPassword, i);
                    api->userLogout(TradingDesk::kUser, TradingDesk::kPassword, i);
                }
            });
        }
    }
    api->userLogout("last", "", -1);
    EXPECT_EQ(app.takeThrough("onUserLogout last").size(), 801);
    EXPECT_EQ(overlaps->most, 1);
}

/// The fixture's object and a second one, both logged in to the same server, with the default number of threads.
struct TwoObjects : LoggedInTest {
    TwoObjects() {
        other->setCallback(&otherApp);
        EXPECT_TRUE(other->init());
        EXPECT_EQ(otherApp.await("onConnected"), "onConnected true");
        other->userLogin(TradingDesk::kUser, TradingDesk::kPassword, 1);
        otherApp.takeThrough("onUserLogin");
        settleOther();
    }

    void settleOther() {
        other->reqPriceData("", "settle", -1);
        otherApp.takeThrough("onReqPriceData -1 ");
    }

    Application otherApp;
    const std::unique_ptr<kvi::KvTraderApi> other{kvi::KvTraderApi::createKvTraderApi(server->address().c_str())};
};

// One release stops the threads of both. The other object is still owed the end of what it asked, and gets it, on a
// thread of the library's own, one answer at a time.
// The promise is on docs/threads.md, "Ending".
TEST_F(TwoObjects, AReleaseFailsWhatTheOtherHasInFlightAndAnswersItsLaterRequests) {
    hold("createCommand");
    const kvi::COrdinaryOrder order = purchase();
    other->order(&order, 2);
    other->order(&order, 3);
    takeCall("createCommand");
    takeCall("createCommand");

    api->release();
    api->join();
    const std::string loss = R"({"error": "The library's network threads have stopped", "isNetError": true})";
    EXPECT_THAT(otherApp.takeThrough("onConnected"),
                ElementsAre("onOrder 2 2147483647 300000 " + loss, "onOrder 3 2147483647 300000 " + loss,
                            "onConnected false " + loss));

    other->order(&order, 4);
    other->reqDealDetail(TradingDesk::kStockAccount, 5);
    other->userLogin(TradingDesk::kUser, TradingDesk::kPassword, 6);
    other->userLogout(TradingDesk::kUser, TradingDesk::kPassword, 7);
    const std::string noConnection = R"(300000 {"ErrorID": 200000, "ErrorMsg": "未建立连接"})";
    const std::vector<Report> refusals = otherApp.takeThrough("onUserLogout");
    EXPECT_THAT(refusals,
                ElementsAre("onOrder 4 2147483647 " + noConnection, "onReqDealDetail 2001 5 null last " + noConnection,
                            "onUserLogin demo demo-password 6 200000 未建立连接",
                            "onUserLogout demo demo-password 7 ok"));
    for (const Report& refusal : refusals) {
        EXPECT_NE(refusal.thread, std::this_thread::get_id()) << refusal;
        EXPECT_EQ(refusal.thread, refusals.front().thread) << refusal;
    }

    other->release();
    EXPECT_TRUE(other->init());
    EXPECT_EQ(otherApp.await("onConnected"), "onConnected true");
}

// Once the threads have stopped, a request from a callback is answered after that callback has returned, as before.
TEST_F(TwoObjects, AfterTheOthersReleaseACallbackThatAsksAgainNeverNests) {
    api->release();
    api->join();
    otherApp.takeThrough("onConnected false");
    constexpr long kRetries = 100000;
    const kvi::COrdinaryOrder order = purchase();
    Retrier retrier(*other,
                    {askToLogIn, [&order](kvi::KvTraderApi& trader) { trader.order(&order, 2); },
                     [](kvi::KvTraderApi& trader) { trader.reqDealDetail(TradingDesk::kStockAccount, 3); }},
                    kRetries);
    other->setCallback(&retrier);
    retrier.start();
    EXPECT_TRUE(retrier.awaitAnswers(kRetries));
    EXPECT_EQ(retrier.deepest(), 1);
}

// Each started object brings threads of its own, so a callback that takes its time holds up its own object only.
TEST_F(TwoObjects, TheirCallbacksOverlapWithOneThreadEach) {
    std::promise<void> otherAnswered;
    app.react([&](const std::string& line) {
        if (line.starts_with("onReqPriceData 1 ")) {
            other->reqPriceData("SH", "600000", 2);
            EXPECT_EQ(otherAnswered.get_future().wait_for(kDeadline), std::future_status::ready);
        }
    });
    otherApp.react([&](const std::string& line) {
        if (line.starts_with("onReqPriceData 2 ")) {
            otherAnswered.set_value();
        }
    });
    api->reqPriceData("SH", "600000", 1);
    EXPECT_NE(app.await("onReqPriceData 1 ").thread, otherApp.await("onReqPriceData 2 ").thread);
    settle();
}

} // namespace
} // namespace support
