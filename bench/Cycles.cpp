// What a whole session leaves behind: a process that makes, starts, logs in, orders, releases, joins and deletes an
// object, over and over. Prints the heap in use and the resident anonymous memory that each cycle adds, from the fifth
// cycle to the twentieth. A process of its own, since one `release` stops every object of the process; each cycle
// takes the five seconds of its `release`.

#include "KvTraderApi.h"
#include "bench/Answers.h"
#include "bench/Figures.h"
#include "bench/Rig.h"
#include "standin/Server.h"
#include "standin/TradingDesk.h"

#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {
namespace {

constexpr int kFirstCycle = 5;
constexpr int kLastCycle = 20;

/// One session: connects, logs in, buys once, and counts what succeeded.
class Session final : public kvi::KvTraderApiCallback {
public:
    Answers answers;

    void run(const std::string& address) {
        std::unique_ptr<kvi::KvTraderApi> api(kvi::KvTraderApi::createKvTraderApi(address.c_str()));
        m_api = api.get();
        m_api->setCallback(this);
        if (!m_api->init()) {
            throw std::runtime_error("init failed");
        }
        answers.waitFor(2);
        m_api->release();
        m_api->join();
    }

private:
    void onConnected(bool success, const char* /*why*/) override {
        if (success) {
            m_api->userLogin(standin::TradingDesk::kUser, standin::TradingDesk::kPassword, 1);
        }
    }

    void onUserLogin(const char*, const char*, int, const kvi::KvError& error) override {
        if (!error.isSuccess() || m_ordered) {
            return;
        }
        m_ordered = true;
        answers.add();
        kvi::COrdinaryOrder order;
        std::strcpy(order.m_strAccountID, standin::TradingDesk::kStockAccount);
        std::strcpy(order.m_strMarket, "SH");
        std::strcpy(order.m_strInstrument, "600000");
        order.m_eOperationType = kvi::OPERATION_BUY;
        order.m_ePriceType = kvi::PRICE_FIXED;
        order.m_dPrice = 10.0;
        order.m_nVolume = 100;
        m_api->order(&order, 2);
    }

    void onOrder(int, int, const kvi::KvError& error) override {
        if (error.isSuccess()) {
            answers.add();
        }
    }

    kvi::KvTraderApi* m_api = nullptr;
    bool m_ordered = false;
};

/// Resident anonymous memory, in bytes.
double residentAnonymous() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("RssAnon:", 0) == 0) {
            return std::stod(line.substr(std::strlen("RssAnon:"))) * 1024;
        }
    }
    throw std::runtime_error("no RssAnon in /proc/self/status");
}

double heapInUse() {
    return static_cast<double>(mallinfo2().uordblks);
}

} // namespace
} // namespace bench

namespace bench {
namespace {

/// Serves in a process of its own, whose memory the figures leave out: the stand-in keeps every order it took. Returns
/// the stand-in's address once it listens; it ends when `until` is closed.
std::string startStandIn(int (&until)[2]) {
    int port[2];
    if (pipe(port) != 0 || pipe(until) != 0) {
        throw std::runtime_error("no pipe");
    }
    if (fork() == 0) {
        close(port[0]);
        close(until[1]);
        const standin::Certificates certificates = standin::makeCertificates();
        std::ofstream(kAuthorityFile) << certificates.authority;
        standin::TradingDesk desk;
        std::mutex deskMutex;
        standin::Server server(certificates, [&](const standin::Call& call) {
            const std::lock_guard lock(deskMutex);
            desk.serve(call);
        });
        const std::string address = server.address() + "\n";
        static_cast<void>(write(port[1], address.data(), address.size()));
        char ignored = 0;
        static_cast<void>(read(until[0], &ignored, 1));
        _exit(0);
    }
    close(port[1]);
    close(until[0]);
    std::string address;
    for (char c = 0; read(port[0], &c, 1) == 1 && c != '\n';) {
        address += c;
    }
    close(port[0]);
    if (address.empty()) {
        throw std::runtime_error("the stand-in did not start");
    }
    return address;
}

} // namespace
} // namespace bench

int main() try {
    using namespace bench;
    int standInLife[2];
    const std::string address = startStandIn(standInLife);
    // Logs as a user who keeps the sample set-up; with no settings file, a start looks for it here.
    std::ofstream("traderApi.log4cxx") << std::ifstream(kShippedLogProperties).rdbuf();
    double heapAtFirst = 0;
    double residentAtFirst = 0;
    for (int cycle = 1; cycle <= kLastCycle; ++cycle) {
        Session().run(address);
        if (cycle == kFirstCycle) {
            heapAtFirst = heapInUse();
            residentAtFirst = residentAnonymous();
        }
    }
    constexpr int kCycles = kLastCycle - kFirstCycle;
    print("session_cycle_heap_bytes", (heapInUse() - heapAtFirst) / kCycles);
    print("session_cycle_resident_bytes", (residentAnonymous() - residentAtFirst) / kCycles);
    close(standInLife[1]);
    wait(nullptr);
    return 0;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "kv-bench-cycles: %s\n", failure.what());
    return 1;
}
