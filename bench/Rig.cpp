/*
 * Runs a server and a library client in one process and logs the client in, ready to be measured.
 * A request goes from the library to the server, which calls the current handler under a mutex;
 * the outcome returns as a callback, and successes are added to the answers that a measurement
 * waits for. The constructor starts with the desk as handler and returns after a login and a
 * query; measurements then swap in their own. The logging functions are static and reconfigure the
 * log for the whole process.
 */
#include "bench/Rig.h"

#include "bench/Placement.h"
#include "bson/BSONObjBuilder.h"
#include "log/LogFiles.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace bench {
namespace {

using standin::TradingDesk;

constexpr char kLogProperties[] = "traderApi.log4cxx";

kvi::COrdinaryOrder randomOrder(std::minstd_rand& random) {
    const auto between = [&](int low, int high) { return std::uniform_int_distribution(low, high)(random); };
    kvi::COrdinaryOrder order;
    std::strcpy(order.m_strAccountID, TradingDesk::kStockAccount);
    std::strcpy(order.m_strMarket, between(0, 1) == 0 ? "SH" : "SZ");
    std::strcpy(order.m_strInstrument, std::to_string(between(100'000, 699'999)).c_str());
    order.m_eOperationType = between(kvi::OPERATION_BUY, kvi::OPERATION_SELL);
    order.m_ePriceType = kvi::PRICE_FIXED;
    // Both bounds of `between` are included, so prices run from 1.00 to 500.00 in steps of 0.01,
    // and volumes from 100 to 50,000 in hundreds.
    order.m_dPrice = between(100, 50'000) / 100.0;
    order.m_nVolume = 100 * between(1, 500);
    return order;
}

} // namespace

Rig::Rig() {
    serveWith([this](const standin::Call& call) {
        takePlace(Role::Server);
        m_desk.serve(call);
    });
    // Seeded by default, so that each run places the same orders.
    std::minstd_rand random;
    std::generate_n(std::back_inserter(m_orders), kVariants, [&] { return randomOrder(random); });

    const standin::Certificates certificates = standin::makeCertificates();
    std::ofstream(kAuthorityFile) << certificates.authority;
    setLogLevel("WARN");
    m_server = std::make_unique<standin::Server>(certificates, [this](const standin::Call& call) {
        const std::lock_guard lock(m_mutex);
        m_handler(call);
    });

    m_api.reset(kvi::KvTraderApi::createKvTraderApi(m_server->address().c_str()));
    // Set before init, so that the first onConnected is not missed: it sends the login, whose
    // success is the one answer awaited below.
    m_api->setCallback(this);
    m_api->init();
    answers.waitFor(1);
    // Only now that the others have started: a new thread inherits the processor affinity of the
    // thread that creates it.
    takePlace(Role::Caller);

    // The logins of the broker accounts are still on their way to the desk; this query comes after them.
    answers.timeOne([this] { m_api->reqOrderDetail(TradingDesk::kStockAccount, 0); });
}

// Members go in reverse order of declaration: the library first, then the server, and only then
// the handler and the mutex that the server's calls use.
Rig::~Rig() = default;

void Rig::setLogLevel(const std::string& level) {
    // The library's own loggers are named, so that they let go of the appenders of any configuration before.
    std::ofstream(kLogProperties) << "log4j.rootLogger=" << level << ", file\n"
                                  << "log4j.logger.PQStdFile=" << level << ", file\n"
                                  << "log4j.additivity.PQStdFile=false\n"
                                  << "log4j.logger.PQDbgFile=" << level << ", file\n"
                                  << "log4j.additivity.PQDbgFile=false\n"
                                  << "log4j.appender.file=org.apache.log4j.FileAppender\n"
                                     "log4j.appender.file.File=bench.log\n"
                                     "log4j.appender.file.Encoding=UTF-8\n"
                                     "log4j.appender.file.layout=org.apache.log4j.PatternLayout\n"
                                     "log4j.appender.file.layout.ConversionPattern=%d %-5p [%t] %m%n\n";
    // The temporary stream closed at the end of its statement, so the file is complete when it is
    // read here.
    utils::configureLog(kLogProperties, /*watch=*/false);
}

void Rig::useShippedLogging() {
    if (!std::ifstream(kShippedLogProperties)) {
        throw std::runtime_error(std::string("no ") + kShippedLogProperties);
    }
    utils::configureLog(kShippedLogProperties, /*watch=*/true);
}

void Rig::serveWith(standin::Server::Handler handler) {
    // Waits for a running call to end, so what the old handler refers to may go once this returns.
    // A handler must not call this itself, as it already runs under the mutex.
    const std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void Rig::acknowledge(const standin::Call& call) {
    call.reply(bson::BSONObjBuilder().append("id", static_cast<int>(call.sequence)).done());
}

void Rig::placeOrder() {
    ++m_placed;
    m_api->order(&m_orders[m_placed % kVariants], m_placed);
}

void Rig::onConnected(bool success, const char* /*errorMsg*/) {
    if (success) {
        takePlace(Role::Network);
        m_api->userLogin(TradingDesk::kUser, TradingDesk::kPassword, 0);
    }
}

void Rig::onReqOrderDetail(const char*, int, const kvi::COrderDetail*, bool isLast, const kvi::KvError& error) {
    // A query counts once, at its last record, however many it brings.
    if (isLast) {
        count(error);
    }
}

void Rig::count(const kvi::KvError& error) {
    if (error.isSuccess()) {
        answers.add();
    }
}

} // namespace bench
