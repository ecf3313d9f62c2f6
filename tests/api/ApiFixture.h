#pragma once

#include "api/Application.h"
#include "standin/Documents.h"
#include "standin/TradingDesk.h"
#include "support/Bytes.h"

#include <map>
#include <memory>

#include <gmock/gmock.h>

namespace support {

using standin::Call;
using standin::TradingDesk;

/// The shared library on one end of a TLS connection and the stand-in on the other. Nothing is started yet.
///
/// The API object is deleted without `release`, which spares each test five seconds.
class ApiTest : public testing::Test {
public:
    /// Buys 100 of SH 600000 on the stock account.
    static kvi::COrdinaryOrder purchase(double price = TradingDesk::kMarketPrice);

protected:
    ApiTest();
    ~ApiTest() override;

    /// Writes traderApi.ini, with logging at its most talkative and these lines behind "[app]".
    static void configure(std::string_view lines);
    /// The library's log, once it holds `awaited` that many times, or at the deadline. The library's own thread
    /// writes a line shortly after it was logged, and an error line together with all before it.
    static std::string log(std::string_view awaited, int times = 1);

    /// `init`, and waits for the connection.
    void start();
    /// Returns the reports up to the login's own, and drops the broker accounts' login states that follow.
    std::vector<Report> logIn();

    /// Waits until the library has dealt with all that the server has sent, and takes the reports so far.
    std::vector<Report> settle();

    /// Has the script serve a function in place of the desk; null gives it back. Login and logout go by "proxy".
    void script(const std::string& function, standin::Server::Handler handler);
    void replyTo(const std::string& function, const bson::BSONObj& reply);
    void failCalls(const std::string& function, const bson::BSONObj& error);
    /// Leaves the function's calls for the test to answer.
    void hold(const std::string& function);

    /// Waits for the oldest call of the function that has not been taken.
    Call takeCall(const std::string& function);
    /// Places an order whose reply the test gives.
    Call placeHeld(const kvi::COrdinaryOrder& order = purchase(), int requestId = 7);
    std::size_t countCalls(const std::string& function);

    static pqservice::CAccountInfoPtr makeAccount(const std::string& id, const std::string& subAccount = "");
    static pqservice::COrderCommandPtr makeCommand(int id, int status, int tradeType = 1);
    static pqservice::CKvOrderTagPtr makeTag(int commandId);

    void pushData(const pqservice::IDataPtr& record, const pqservice::CAccountInfoPtr& account = makeAccount("2001"));

private:
    void serve(const Call& call);

    TradingDesk m_desk;
    std::mutex m_mutex;
    std::condition_variable m_called;
    std::map<std::string, standin::Server::Handler> m_scripts;
    std::map<std::string, std::deque<Call>> m_calls;

protected:
    Application app;
    std::unique_ptr<standin::Server> server;
    std::unique_ptr<kvi::KvTraderApi> api;
};

class LoggedInTest : public ApiTest {
protected:
    LoggedInTest() {
        start();
        logIn();
    }
};

template <std::size_t Width>
void setText(char (&field)[Width], std::string_view text) {
    std::fill_n(field, Width, '\0');
    text.copy(field, Width);
}

} // namespace support
