// Orders through the library, against the same requests from a bare client.

#include "bench/BareClient.h"
#include "bench/Rig.h"
#include "bson/BSONObjBuilder.h"

namespace bench {
namespace {

constexpr int kInFlight = 256;

/// The bodies of the requests that the library sends for its orders.
std::vector<std::string> captureBodies(Rig& rig) {
    std::vector<std::string> bodies;
    rig.serveWith([&bodies](const standin::Call& call) {
        bodies.emplace_back(
            bson::BSONObjBuilder().append("params", call.envelope).append("func", call.method).done().bytes());
        Rig::acknowledge(call);
    });
    rig.answers.rate(kVariants, kInFlight, [&] { rig.placeOrder(); });
    // The handler above refers to the local vector, so it has to be replaced before this function
    // returns. serveWith takes the mutex that handlers run under, so no call is still appending
    // once it is back.
    rig.serveWith(Rig::acknowledge);
    return bodies;
}

} // namespace

void measureOrders(Rig& rig, const std::string& suffix) {
    // Has to come before acknowledgeUnread, since the capture needs its handler to see each
    // request.
    const std::vector<std::string> bodies = captureBodies(rig);
    BareClient bare(rig.port(), kAuthorityFile);
    const auto order = [&] { rig.placeOrder(); };
    // The counter is shared, so copies of this lambda go on with one sequence. It is raised before
    // use: the indices go 1, 2, up to 1023, then 1024 % 1024 = 0, so there must be a body for each
    // of the kVariants indices.
    const auto bareOrder = [&, sent = std::make_shared<int>()] { bare.send(bodies[++*sent % kVariants]); };
    // Both clients get the same answers, as Rig::acknowledge gives them, at the least cost to the stand-in's thread.
    rig.server().acknowledgeUnread(true);

    constexpr int kTurns = 100;
    constexpr int kOrdersPerTurn = 200;
    std::vector<double> times;
    std::vector<double> bareTimes;
    // The clients take turns, so that a slow spell of the machine falls on both. Each ends with
    // 100 * 200 = 20,000 times, which leaves about 200 above the 99th percentile.
    for (int turn = 0; turn < kTurns; ++turn) {
        std::generate_n(std::back_inserter(times), kOrdersPerTurn, [&] { return rig.answers.timeOne(order); });
        std::generate_n(std::back_inserter(bareTimes), kOrdersPerTurn, [&] { return bare.answers.timeOne(bareOrder); });
    }
    print("order_rtt_p50_us" + suffix, median(times));
    print("order_rtt_p99_us" + suffix, percentile(times, 0.99));
    print("bare_rtt_p50_us" + suffix, median(bareTimes));
    print("bare_rtt_p99_us" + suffix, percentile(bareTimes, 0.99));
    print("order_rtt_ratio" + suffix, median(times) / median(bareTimes));
    print("order_rtt_p99_ratio" + suffix, percentile(times, 0.99) / percentile(bareTimes, 0.99));

    constexpr int kBursts = 41;
    constexpr int kOrdersPerBurst = 2000;
    std::vector<double> rates;
    std::vector<double> bareRates;
    std::vector<double> ratios;    // of neighbouring bursts, since the machine's own speed drifts
    std::vector<double> overheads; // likewise
    ServerLoad load(rig.server());
    ServerLoad bareLoad(rig.server());
    for (int burst = 0; burst < kBursts; ++burst) {
        rates.push_back(load.during([&] { return rig.answers.rate(kOrdersPerBurst, kInFlight, order); }));
        bareRates.push_back(bareLoad.during([&] { return bare.answers.rate(kOrdersPerBurst, kInFlight, bareOrder); }));
        ratios.push_back(rates.back() / bareRates.back());
        // 1e6 / rate is the microseconds per order: 50,000 a second against 80,000 gives 20 - 12.5
        // = 7.5 more for the library.
        overheads.push_back(1e6 / rates.back() - 1e6 / bareRates.back());
    }
    print("orders_per_second" + suffix, median(rates));
    print("bare_orders_per_second" + suffix, median(bareRates));
    print("order_rate_ratio" + suffix, median(ratios));
    print("order_overhead_us" + suffix, median(overheads));
    print("standin_cpu_share" + suffix, load.share());
    print("standin_cpu_share_bare" + suffix, bareLoad.share());
    // The rig goes on to other measurements, whose handlers need to see their requests.
    rig.server().acknowledgeUnread(false);
}

} // namespace bench
