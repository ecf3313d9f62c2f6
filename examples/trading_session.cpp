// trading_session ADDRESS USER ACCOUNT, with the password in KV_PASSWORD
//
// A whole session on a stock account: connect, log in, query, buy at the market, place and cancel a second order, log
// out. It places real orders. The exit status is 0 only if every step happened.
//
// The callbacks do nothing but print and take note; the main thread decides what comes next.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include <KvTraderApi.h>
#include <iconv.h>

namespace {

/// The library's texts are GBK.
std::string toUtf8(std::string gbk) {
    // A character takes at least one byte in GBK and at most three in UTF-8, so three times the
    // size is always enough. Two Chinese characters are 4 bytes of GBK: the buffer gets 12, 6 are
    // used, and the 6 left over are cut off at the end.
    std::string utf8(3 * gbk.size(), '\0');
    char* from = &gbk[0];
    char* to = &utf8[0];
    std::size_t fromLeft = gbk.size();
    std::size_t toLeft = utf8.size();
    iconv_t converter = iconv_open("UTF-8", "GBK");
    // Moves both pointers and counts down both sizes, which is how the return below knows the
    // length. It stops at a byte sequence it can't convert, and the text then ends there.
    iconv(converter, &from, &fromLeft, &to, &toLeft);
    iconv_close(converter);
    return utf8.substr(0, utf8.size() - toLeft);
}

/// Carries news from the library's thread to the main thread.
class Events : public kvi::KvTraderApiCallback {
public:
    /// Waits for the named event and returns the number that came with it. Throws if anything fails first.
    double await(const std::string& event) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Events are remembered, so one that came before this call ends the wait at once. The
        // result of wait_for isn't needed, because the check below tells an event from a failure
        // or a timeout.
        m_changed.wait_for(lock, std::chrono::seconds(10),
                           [&] { return m_seen.count(event) > 0 || !m_failure.empty(); });
        // An event that was seen wins over a failure. A failure is never cleared, so after one,
        // each wait for an event not yet seen throws without delay.
        if (m_seen.count(event) == 0) {
            throw std::runtime_error("no \"" + event + "\": " + (m_failure.empty() ? "timed out" : m_failure));
        }
        return m_seen[event];
    }

    // The callbacks and the main thread both build their keys with these functions, as an event is
    // found only if its text matches exactly.
    static std::string answer(int requestId) { return "answer to request " + std::to_string(requestId); }
    static std::string deal(int orderId) { return "deal of order " + std::to_string(orderId); }
    static std::string status(int orderId, int state) {
        return "order " + std::to_string(orderId) + " in state " + std::to_string(state);
    }

private:
    void onConnected(bool success, const char* errorMsg) override {
        // A default KvError stands for success here, as it does in the default argument of note.
        note("connection", success ? kvi::KvError() : kvi::KvError(-1, errorMsg));
    }

    void onUserLogin(const char*, const char*, int requestId, const kvi::KvError& error) override {
        note(answer(requestId), error);
    }

    void onUserLogout(const char*, const char*, int requestId, const kvi::KvError& error) override {
        note(answer(requestId), error);
    }

    void onReqAccountDetail(const char* accountID, int requestId, const kvi::CAccountDetail* funds, bool isLast,
                            const kvi::KvError& error) override {
        if (funds != nullptr) {
            std::printf("account %s (%s) has %.2f available\n", accountID, toUtf8(funds->m_strStatus).c_str(),
                        funds->m_dAvailable);
        }
        // May be called several times for one request; only the last call completes it, with or
        // without funds.
        if (isLast) {
            note(answer(requestId), error);
        }
    }

    void onReqPriceData(int requestId, const kvi::CPriceData* price, const kvi::KvError& error) override {
        if (price != nullptr) {
            std::printf("%s %s trades at %.2f\n", price->m_strInstrumentID, toUtf8(price->m_strInstrumentName).c_str(),
                        price->m_dLastPrice);
        }
        // The price travels to the main thread as the number of the event, or 0 if none came.
        note(answer(requestId), error, price != nullptr ? price->m_dLastPrice : 0);
    }

    void onOrder(int requestId, int orderId, const kvi::KvError& error) override {
        // A double holds every 32-bit int exactly, so the order id survives the way through the
        // map and the cast back in trade.
        note(answer(requestId), error, orderId);
    }

    // Each state has a key of its own, so one that an order passes through quickly can still be
    // awaited afterwards.
    void onRtnOrder(const kvi::COrderInfo* order) override { note(status(order->m_nID, order->m_eStatus)); }

    void onRtnDealDetail(const kvi::CDealDetail* fill) override {
        std::printf("order %d filled: %d at %.2f\n", fill->m_nCommandID, fill->m_nVolume, fill->m_dPrice);
        // Further fills of an order write the same key again, so awaiting a deal means awaiting
        // the first one.
        note(deal(fill->m_nCommandID));
    }

    void onCancel(int requestId, const kvi::KvError& error) override { note(answer(requestId), error); }

    void note(const std::string& event, const kvi::KvError& error = kvi::KvError(), double number = 0) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (error.isSuccess()) {
            m_seen[event] = number;
        } else {
            // Replaces any earlier failure, so await reports the latest one.
            m_failure = toUtf8(error.errorMsg()) + " (" + std::to_string(error.errorID()) + ")";
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, double> m_seen;
    std::string m_failure;
};

kvi::COrdinaryOrder purchase(const char* account, double price) {
    kvi::COrdinaryOrder order;
    // Cuts a longer account to the field's size less one. strncpy then adds no terminator, so the
    // string ends by the last byte, which keeps its value from construction.
    std::strncpy(order.m_strAccountID, account, sizeof order.m_strAccountID - 1);
    std::strcpy(order.m_strMarket, "SH");
    std::strcpy(order.m_strInstrument, "600000");
    order.m_eOperationType = kvi::OPERATION_BUY;
    order.m_ePriceType = kvi::PRICE_FIXED;
    order.m_dPrice = price;
    order.m_nVolume = 100;
    return order;
}

void trade(kvi::KvTraderApi& api, Events& events, const char* user, const char* password, const char* account) {
    int requestId = 0;
    // Refers to requestId, so it waits for the latest request: the login is 1, the funds 2, the
    // price 3, the orders 4 and 5, the cancel 6 and the logout 7.
    const auto awaitAnswer = [&] { return events.await(Events::answer(requestId)); };

    events.await("connection");
    std::puts("connected");
    api.userLogin(user, password, ++requestId);
    awaitAnswer();
    std::printf("logged in as %s\n", user);

    api.reqAccountDetail(account, ++requestId);
    awaitAnswer();
    api.reqPriceData("SH", "600000", ++requestId);
    const double price = awaitAnswer();

    // A fixed price equal to the last trade, not an order without a limit. If the market moves
    // away and no deal comes in ten seconds, the await below throws and ends the session.
    const kvi::COrdinaryOrder atMarket = purchase(account, price);
    api.order(&atMarket, ++requestId);
    const int filled = static_cast<int>(awaitAnswer());
    events.await(Events::deal(filled));
    events.await(Events::status(filled, kvi::COMMAND_FINISHED));

    // Half a unit lower, such as 9.50 after a trade at 10.00, so that the order stays open long
    // enough to be cancelled.
    const kvi::COrdinaryOrder belowMarket = purchase(account, price - 0.5);
    api.order(&belowMarket, ++requestId);
    const int waiting = static_cast<int>(awaitAnswer());
    events.await(Events::status(waiting, kvi::COMMAND_RUNNING));
    std::printf("order %d waits at %.2f\n", waiting, belowMarket.m_dPrice);
    api.cancel(waiting, ++requestId);
    awaitAnswer();
    // The answer to the cancel request and the order's change of state are separate events, and
    // both have to arrive.
    events.await(Events::status(waiting, kvi::COMMAND_CANCELLED));
    std::printf("order %d cancelled\n", waiting);

    api.userLogout(user, password, ++requestId);
    awaitAnswer();
    std::puts("logged out");
}

} // namespace

int main(int argc, char** argv) {
    const char* const password = std::getenv("KV_PASSWORD");
    if (argc != 4 || password == nullptr) {
        std::fputs("usage: KV_PASSWORD=... trading_session ADDRESS USER ACCOUNT\n", stderr);
        return 2;
    }

    // Declared before the library object, and so destroyed after it, since callbacks use it from
    // the library's thread.
    Events events;
    const std::unique_ptr<kvi::KvTraderApi> api(kvi::KvTraderApi::createKvTraderApi(argv[1]));
    api->setCallback(&events);
    int status = EXIT_SUCCESS;
    try {
        if (!api->init()) {
            throw std::runtime_error("the library did not start; its log tells why");
        }
        trade(*api, events, argv[2], password, argv[3]);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "failed: %s\n", failure.what());
        status = EXIT_FAILURE;
    }
    // Reached after a failure too, because the exception was caught above. The object is deleted
    // only after join has returned.
    api->release();
    api->join();
    std::puts("released");
    return status;
}
