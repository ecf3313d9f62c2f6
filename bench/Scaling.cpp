// What must not grow: the time for each entry of a large request or reply, and the memory behind finished orders.

#include "bench/Rig.h"
#include "standin/Documents.h"
#include "standin/Packages.h"
#include "standin/Samples.h"

#include <cstring>
#include <fstream>

#include <unistd.h>

namespace bench {
namespace {

using standin::TradingDesk;

double residentBytes() {
    double size = 0;
    double resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double groupTimePerEntry(Rig& rig, int entries) {
    const auto order = std::make_unique<kvi::CGroupOrder>();
    std::strcpy(order->m_orderParam.m_strAccountID, TradingDesk::kStockAccount);
    order->m_nOrderNum = entries;
    std::minstd_rand random;
    for (int i = 0; i < entries; ++i) {
        std::strcpy(order->m_strMarketList[i], "SH");
        std::strcpy(order->m_strInstrumentList[i], std::to_string(600'000 + random() % 9999).c_str());
    }
    rig.serveWith(Rig::acknowledge);
    const auto place = [&] {
        std::generate_n(order->m_nVolumeList, entries, [&] { return static_cast<int>(100 * (1 + random() % 500)); });
        rig.api().order(order.get(), 0);
    };
    std::vector<double> times(200);
    std::ranges::generate(times, [&] { return rig.answers.timeOne(place); });
    return median(times) / entries;
}

double queryTimePerRecord(Rig& rig, int records, int repeats) {
    std::minstd_rand random;
    std::vector<pqservice::IDataPtr> items(records);
    std::ranges::generate(items, [&] { return standin::filledRecord(pqservice::COrderDetail::kTypeId, random); });
    // Compressed, as a server answers once the library has sent it a sticky request.
    const net::PackageBuffer reply = standin::packResponse(0, 0, standin::withRecords("resp", std::exchange(items, {})),
                                                           net::Compression::kZlibSticky);

    // The server's copy of the reply is made before the clock starts.
    std::vector<double> times;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        rig.serveWith([package = reply](const standin::Call& call) mutable {
            net::PackageHeader header;
            net::decodePackageHeader(package.data(), 0, header);
            header.sequence = call.sequence;
            net::encodePackageHeader(header, package);
            call.send(std::move(package));
        });
        times.push_back(rig.answers.timeOne([&] { rig.api().reqOrderDetail(TradingDesk::kStockAccount, 0); }));
    }
    return median(times) / records;
}

} // namespace

void measureMemory(Rig& rig) {
    // Every second command finishes before its reply, so that both ways through the held-back updates are taken.
    rig.serveWith([account = std::make_shared<pqservice::CAccountInfo>()](const standin::Call& call) {
        const auto command = std::make_shared<pqservice::COrderCommand>();
        command->m_nID = static_cast<int>(call.sequence);
        command->m_eStatus = pqservice::EOrderCommandStatus::Finished;
        const bool early = call.sequence % 2 == 0;
        if (!early) {
            Rig::acknowledge(call);
        }
        call.push("pushData", standin::dataPush(account, command));
        if (early) {
            Rig::acknowledge(call);
        }
    });
    constexpr int kWarmUp = 20'000;
    constexpr int kOrders = 200'000;
    constexpr int kInFlight = 256;
    const auto order = [&] { rig.placeOrder(); };
    rig.answers.rate(kWarmUp, kInFlight, order);
    const double before = residentBytes();
    rig.answers.rate(kOrders, kInFlight, order);
    const double after = residentBytes();

    constexpr double kMebibyte = 1024 * 1024;
    print("resident_before_mib", before / kMebibyte);
    print("resident_after_200000_orders_mib", after / kMebibyte);
    print("resident_bytes_per_finished_order", (after - before) / kOrders);

    // The floor: a table like the one of command states, and nothing else.
    std::map<int, std::pair<int, int>> table;
    for (int id = 0; id < kOrders; ++id) {
        table[id] = {};
    }
    print("status_table_bytes_per_order", (residentBytes() - after) / kOrders);
}

void measureScaling(Rig& rig) {
    print("group_50_us_per_entry", groupTimePerEntry(rig, 50));
    print("group_500_us_per_entry", groupTimePerEntry(rig, 500));
    print("query_100_us_per_record", queryTimePerRecord(rig, 100, 500));
    print("query_100000_us_per_record", queryTimePerRecord(rig, 100'000, 7));
}

} // namespace bench
