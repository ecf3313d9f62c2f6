#pragma once

// A whole session through the public header alone, for the host programs that the tests start: they are the library
// as an application gets it.

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <KvTraderApi.h>

namespace host {

using namespace std::chrono_literals;

constexpr auto kAnswerDeadline = 20s;
constexpr const char* kUser = "demo";
constexpr const char* kPassword = "demo-password";

/// Waits for the answers that a session needs.
class Session final : public kvi::KvTraderApiCallback {
public:
    bool awaitConnected() { return await(m_connected); }
    bool awaitLogin() { return await(m_loggedIn); }
    bool awaitOrder() { return await(m_ordered); }

private:
    void onConnected(bool success, const char* /*why*/) override { mark(m_connected, success); }
    void onUserLogin(const char*, const char*, int, const kvi::KvError& error) override {
        mark(m_loggedIn, error.isSuccess());
    }
    void onOrder(int, int, const kvi::KvError& error) override { mark(m_ordered, error.isSuccess()); }

    /// 0 while nothing has come, then 1 for a success and -1 for a failure. The first answer counts.
    void mark(int& answer, bool success) {
        const std::lock_guard lock(m_mutex);
        if (answer == 0) {
            answer = success ? 1 : -1;
        }
        m_changed.notify_all();
    }

    bool await(const int& answer) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kAnswerDeadline, [&answer] { return answer != 0; }) && answer == 1;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_connected = 0;
    int m_loggedIn = 0;
    int m_ordered = 0;
};

inline kvi::COrdinaryOrder purchase() {
    kvi::COrdinaryOrder order;
    std::strcpy(order.m_strAccountID, "2001");
    std::strcpy(order.m_strMarket, "SH");
    std::strcpy(order.m_strInstrument, "600000");
    order.m_eOperationType = kvi::OPERATION_BUY;
    order.m_ePriceType = kvi::PRICE_FIXED;
    order.m_dPrice = 10.0;
    order.m_nVolume = 100;
    return order;
}

/// Makes, starts, logs in, orders, releases, joins and deletes an object. `started` is called as `init` begins.
inline bool runSession(const std::string& address, const std::function<void()>& started = {}) {
    Session session;
    std::unique_ptr<kvi::KvTraderApi> api(kvi::KvTraderApi::createKvTraderApi(address.c_str()));
    api->setCallback(&session);
    if (started) {
        started();
    }
    bool done = api->init() && session.awaitConnected();
    if (done) {
        api->userLogin(kUser, kPassword, 1);
        done = session.awaitLogin();
    }
    if (done) {
        const kvi::COrdinaryOrder order = purchase();
        api->order(&order, 2);
        done = session.awaitOrder();
    }
    api->release();
    api->join();
    api.reset();
    return done;
}

} // namespace host
