// Prints one "name value" line for each figure. It writes to the working directory and to ../config, and reads the
// sample logging configuration from ../config; scripts/bench provides them, and the log folder that the sample names.

#include "bench/Rig.h"

int main() try {
    bench::Rig rig;
    bench::measureMemory(rig);

    // What a user who keeps our sample configuration gets, before the same with little logging.
    bench::Rig::useShippedLogging();
    bench::measureOrders(rig, "_shipped");
    bench::measurePushes("_shipped");
    bench::measurePushesOverTls(rig, "_shipped");

    bench::Rig::setLogLevel("WARN");
    bench::measureOrders(rig, "");
    bench::measureRecordDecoding();
    bench::measurePushes("");
    bench::measurePushesOverTls(rig, "");
    bench::measureScaling(rig);
    bench::measureThreadEnds();

    // Last, since its children leave the pages of this process to be copied as it writes to them.
    bench::Rig::useShippedLogging();
    bench::measureCrashLoss("_shipped");
    return 0;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "kv-bench: %s\n", failure.what());
    return 1;
}
