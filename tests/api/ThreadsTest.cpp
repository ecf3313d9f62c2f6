#include "api/ApiFixture.h"

#include <algorithm>
#include <future>
#include <thread>

namespace support {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

using Threads = ApiTest;

// Answers to requests made on four threads while the line is down reach the object's strand from everywhere at once.
TEST_F(Threads, OneObjectsCallbacksNeverOverlapOnSeveralThreads) {
    configure("reconnectSecond = 0\nnetThreadNum = 4");
    start();
    std::atomic<int> inside = 0;
    std::atomic<int> most = 0;
    app.react([&](const std::string&) {
        const int now = ++inside;
        most = std::max(most.load(), now);
        // Long enough to be caught in the act.
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
             std::chrono::steady_clock::now() < until;) {
        }
        --inside;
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
    EXPECT_EQ(most, 1);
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

// One release stops the threads of both. The other object is still owed the end of what it asked, and gets it.
TEST_F(TwoObjects, AReleaseFailsWhatTheOtherHasInFlightAndItsLaterRequestsAtOnce) {
    hold("createCommand");
    const kvi::COrdinaryOrder order = purchase();
    other->order(&order, 2);
    other->order(&order, 3);
    takeCall("createCommand");
    takeCall("createCommand");

    api->release();
    api->join();
    const std::string loss = R"({"error": "The library's network threads have stopped", "isNetError": true})";
    EXPECT_THAT(otherApp.takeAll(), ElementsAre("onOrder 2 2147483647 300000 " + loss,
                                                "onOrder 3 2147483647 300000 " + loss, "onConnected false " + loss));

    other->order(&order, 4);
    other->reqDealDetail(TradingDesk::kStockAccount, 5);
    other->userLogin(TradingDesk::kUser, TradingDesk::kPassword, 6);
    other->userLogout(TradingDesk::kUser, TradingDesk::kPassword, 7);
    const std::string noConnection = R"(300000 {"ErrorID": 200000, "ErrorMsg": "未建立连接"})";
    const std::vector<Report> refusals = otherApp.takeAll();
    EXPECT_THAT(refusals,
                ElementsAre("onOrder 4 2147483647 " + noConnection, "onReqDealDetail 2001 5 null last " + noConnection,
                            "onUserLogin demo demo-password 6 200000 未建立连接",
                            "onUserLogout demo demo-password 7 ok"));
    for (const Report& refusal : refusals) {
        EXPECT_EQ(refusal.thread, std::this_thread::get_id()) << refusal;
    }

    other->release();
    EXPECT_TRUE(other->init());
    EXPECT_EQ(otherApp.await("onConnected"), "onConnected true");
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
