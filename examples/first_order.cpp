#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <KvTraderApi.h>

// Logs in, buys 100 shares, and prints what the server says. Exits with 0 once the server has taken the order.
struct Trader : kvi::KvTraderApiCallback {
    kvi::KvTraderApi* api = nullptr;

    // The library tries again after a failed connect until release; this program gives up at the first, once.
    void onConnected(bool success, const char* why) override {
        if (!success) {
            if (finish(false)) {
                std::fprintf(stderr, "cannot connect: %s\n", why);
            }
        } else if (!over()) {
            api->userLogin("demo", "demo-password", 1);
        }
    }

    void onUserLogin(const char*, const char*, int, const kvi::KvError& error) override {
        if (!error.isSuccess()) {
            if (finish(false)) {
                std::fprintf(stderr, "cannot log in: error id %d\n", error.errorID());
            }
            return;
        }
        if (ordered) {
            return; // every reconnect needs a login of its own, and must not buy again
        }
        ordered = true;
        kvi::COrdinaryOrder order;
        std::strcpy(order.m_strAccountID, "2001");
        std::strcpy(order.m_strMarket, "SH");
        std::strcpy(order.m_strInstrument, "600000");
        order.m_eOperationType = kvi::OPERATION_BUY;
        order.m_ePriceType = kvi::PRICE_FIXED;
        order.m_dPrice = 10.0;
        order.m_nVolume = 100;
        api->order(&order, 2);
    }

    void onOrder(int, int orderId, const kvi::KvError& error) override {
        std::printf("order %d: error id %d\n", orderId, error.errorID());
        finish(error.isSuccess());
    }

    void onRtnDealDetail(const kvi::CDealDetail* deal) override {
        std::printf("bought %d at %.2f\n", deal->m_nVolume, deal->m_dPrice);
    }

    // Callbacks run on a thread of the library's; main waits here for the first outcome, ten seconds at most.
    // True for the first outcome, which is the one that counts.
    bool finish(bool success) {
        std::lock_guard<std::mutex> lock(mutex);
        const bool first = !done;
        if (first) {
            done = true;
            taken = success;
        }
        changed.notify_all();
        return first;
    }

    bool over() {
        std::lock_guard<std::mutex> lock(mutex);
        return done;
    }

    bool outcome() {
        std::unique_lock<std::mutex> lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(10), [this] { return done; })) {
            std::fputs("no answer within ten seconds\n", stderr);
        }
        return taken;
    }

    bool ordered = false; // on the library's thread only
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool taken = false;
};

int main(int argc, char** argv) {
    Trader trader;
    trader.api = kvi::KvTraderApi::createKvTraderApi(argc > 1 ? argv[1] : "127.0.0.1:9000");
    trader.api->setCallback(&trader);
    bool taken = false;
    if (trader.api->init()) {
        taken = trader.outcome();
    } else {
        std::fputs("the library did not start; its log says why, or the lines above when it has none\n", stderr);
    }
    trader.api->release(); // still takes replies and pushes, such as the deal, for five seconds, then stops
    trader.api->join();
    delete trader.api;
    return taken ? 0 : 1;
}
