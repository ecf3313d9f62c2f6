/*
 * Exports logIn(), which opens a session, logs in from the connect callback and learns the result
 * through a promise, waiting for it at most 30 seconds.
 */
#include <future>

#include <KvTraderApi.h>

namespace {

struct Session : kvi::KvTraderApiCallback {
    void onConnected(bool, const char*) override { api->userLogin("demo", "demo-password", 1); }
    void onUserLogin(const char*, const char*, int, const kvi::KvError& error) override {
        loggedIn.set_value(error.isSuccess());
    }

    kvi::KvTraderApi* api = nullptr;
    std::promise<bool> loggedIn;
};

} // namespace

/// Without `release` the session is left running, for the process to exit under it.
extern "C" KVI_EXPORT bool logIn(const char* address, bool release) {
    auto* const session = new Session;
    session->api = kvi::KvTraderApi::createKvTraderApi(address);
    session->api->setCallback(session);
    std::future<bool> outcome = session->loggedIn.get_future();
    const bool loggedIn = session->api->init() &&
                          outcome.wait_for(std::chrono::seconds(30)) == std::future_status::ready && outcome.get();
    if (release) {
        // The callbacks use the session and its api pointer, so both objects are deleted only
        // after release() and join() have returned.
        session->api->release();
        session->api->join();
        delete session->api;
        delete session;
    }
    return loggedIn;
}
