#include <cstdio>
#include <cstring>

#include <KvTraderApi.h>

// Logs in, buys 100 shares, and prints what the server says.
struct Trader : kvi::KvTraderApiCallback {
    kvi::KvTraderApi* api = nullptr;

    void onConnected(bool success, const char* why) override {
        if (!success) {
            std::fprintf(stderr, "cannot connect: %s\n", why); // and the library tries again
            return;
        }
        connected = true;
        api->userLogin("demo", "demo-password", 1);
    }

    void onUserLogin(const char*, const char*, int, const kvi::KvError& error) override {
        if (!error.isSuccess() || ordered) {
            return; // every reconnect logs in again, and must not buy again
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
    }

    void onRtnDealDetail(const kvi::CDealDetail* deal) override {
        std::printf("bought %d at %.2f\n", deal->m_nVolume, deal->m_dPrice);
    }

    bool connected = false;
    bool ordered = false;
};

int main(int argc, char** argv) {
    Trader trader;
    trader.api = kvi::KvTraderApi::createKvTraderApi(argc > 1 ? argv[1] : "127.0.0.1:9000");
    trader.api->setCallback(&trader);
    if (!trader.api->init()) {
        std::fputs("the library did not start; its log says why, or the lines above when it has none\n", stderr);
    }
    trader.api->release(); // lets five seconds pass first, which is all this program needs
    trader.api->join();
    delete trader.api;
    return trader.connected ? 0 : 1;
}
