#include "api/ApiFixture.h"

#include "support/Files.h"
#include "support/LogSetup.h"
#include "utils/Strings.h"

#include <chrono>
#include <thread>

namespace support {

ApiTest::ApiTest() {
    const standin::Certificates certificates = standin::makeCertificates();
    writeFile("../config/server.crt", certificates.authority);
    configure("reconnectSecond = 1");
    server = std::make_unique<standin::Server>(certificates, [this](const Call& call) { serve(call); });
    api.reset(kvi::KvTraderApi::createKvTraderApi(server->address().c_str()));
    api->setCallback(&app);
}

// Members go in reverse order of declaration: the API object first, then the server, then `app`,
// and last the maps, the mutex and the desk. Thus neither callbacks nor `serve` outlive what they
// use.
ApiTest::~ApiTest() = default;

void ApiTest::configure(std::string_view lines) {
    std::string properties = readFile(KV_SOURCE_DIR "/config/traderApi.log4cxx");
    utils::replaceAll(properties, "=INFO", "=TRACE");
    writeLogSetup("traderApi.log4cxx", properties);
    writeFile("../config/traderApi.ini", "[app]\n" + std::string(lines));
}

std::string ApiTest::log(std::string_view awaited, int times) {
    constexpr auto kLookAgainAfter = std::chrono::milliseconds(2);
    const auto holdsEnough = [awaited, times](const std::string& text) {
        int found = 0;
        // Going on from `at + 1` counts overlapping matches too: "aa" is found twice in "aaa".
        // Counting stops at `times`, so the equality below means "at least", and 0 is met at once.
        for (auto at = text.find(awaited); at != std::string::npos && found < times; at = text.find(awaited, at + 1)) {
            ++found;
        }
        return found == times;
    };
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    std::string text = readFile("log/traderApi.log");
    while (!holdsEnough(text) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kLookAgainAfter);
        text = readFile("log/traderApi.log");
    }
    // At the deadline this is the last reading, without the awaited text, so the caller still has
    // to check it.
    return text;
}

void ApiTest::start() {
    ASSERT_TRUE(api->init());
    // Compares the whole line, so an error message behind "true" fails as well.
    ASSERT_EQ(app.await("onConnected"), "onConnected true");
}

std::vector<Report> ApiTest::logIn() {
    api->userLogin(TradingDesk::kUser, TradingDesk::kPassword, 1);
    std::vector<Report> reports = app.takeThrough("onUserLogin");
    settle();
    return reports;
}

// Replies and pushes keep their order, so the answer to one more request marks the end of what came before.
std::vector<Report> ApiTest::settle() {
    // `serve` answers this marker ahead of any script and does not file it, so settling works even
    // while price requests are held.
    api->reqPriceData("", "settle", -1);
    std::vector<Report> reports = app.takeThrough("onReqPriceData -1 ");
    reports.pop_back();
    return reports;
}

void ApiTest::script(const std::string& function, standin::Server::Handler handler) {
    const std::lock_guard lock(m_mutex);
    m_scripts[function] = std::move(handler);
}

void ApiTest::replyTo(const std::string& function, const bson::BSONObj& reply) {
    script(function, [reply](const Call& call) { call.reply(reply); });
}

void ApiTest::failCalls(const std::string& function, const bson::BSONObj& error) {
    script(function, [error](const Call& call) { call.fail(error); });
}

void ApiTest::hold(const std::string& function) {
    // An empty lambda, not a null handler, which would give the function back to the desk.
    script(function, [](const Call&) {});
}

Call ApiTest::takeCall(const std::string& function) {
    std::unique_lock lock(m_mutex);
    // The reference outlasts the wait, during which the lock is released, because inserting into a
    // `std::map` moves no other entry. The queue also holds calls that a script or the desk has
    // already answered.
    std::deque<Call>& calls = m_calls[function];
    if (!m_called.wait_for(lock, kDeadline, [&] { return !calls.empty(); })) {
        throw std::runtime_error("the server got no " + function);
    }
    Call call = calls.front();
    calls.pop_front();
    return call;
}

Call ApiTest::placeHeld(const kvi::COrdinaryOrder& order, int requestId) {
    // Has to come before the order, or the desk or an earlier script could answer it. The hold
    // stays in force afterwards.
    hold("createCommand");
    api->order(&order, requestId);
    return takeCall("createCommand");
}

// Counts only calls not yet taken: after three calls and one `takeCall` it gives 2. It does not
// wait.
std::size_t ApiTest::countCalls(const std::string& function) {
    const std::lock_guard lock(m_mutex);
    return m_calls[function].size();
}

void ApiTest::serve(const Call& call) {
    if (call.envelope.getFieldDotted("param.req.3").toString() == "\"settle\"") {
        call.reply({});
        return;
    }
    const std::string function(call.method == "proxy" ? call.method : call.function());
    std::unique_lock lock(m_mutex);
    // A function without a script gets a null handler here, which selects the desk below.
    const standin::Server::Handler handler = m_scripts[function];
    m_calls[function].push_back(call);
    m_called.notify_all();
    // The handler is a copy and runs unlocked, so it may itself call `script` or `countCalls`,
    // which lock the same mutex.
    lock.unlock();
    handler ? handler(call) : m_desk.serve(call);
}

void ApiTest::pushData(const pqservice::IDataPtr& record, const pqservice::CAccountInfoPtr& account) {
    server->push("pushData", standin::dataPush(account, record));
}

pqservice::CAccountInfoPtr ApiTest::makeAccount(const std::string& id, const std::string& subAccount) {
    auto account = std::make_shared<pqservice::CAccountInfo>();
    // The first digit of the id becomes the broker type: "2001" gives 2. The id must not be empty.
    account->m_nBrokerType = id.front() - '0'; // as with the desk's accounts
    account->m_strAccountID = id;
    account->m_strSubAccount = subAccount;
    return account;
}

pqservice::COrderCommandPtr ApiTest::makeCommand(int id, int status, int tradeType) {
    auto command = std::make_shared<pqservice::COrderCommand>();
    command->m_nID = id;
    command->m_eStatus = pqservice::EOrderCommandStatus{status};
    command->m_eTradeType = pqservice::EKvTraderType{tradeType};
    return command;
}

pqservice::CKvOrderTagPtr ApiTest::makeTag(int commandId) {
    auto tag = std::make_shared<pqservice::CKvOrderTag>();
    tag->m_nCommandID = commandId;
    return tag;
}

kvi::COrdinaryOrder ApiTest::purchase(double price) {
    kvi::COrdinaryOrder order;
    setText(order.m_strAccountID, TradingDesk::kStockAccount);
    setText(order.m_strMarket, "SH");
    setText(order.m_strInstrument, "600000");
    order.m_eOperationType = kvi::OPERATION_BUY;
    order.m_ePriceType = kvi::PRICE_FIXED;
    order.m_dPrice = price;
    order.m_nVolume = 100;
    return order;
}

} // namespace support
