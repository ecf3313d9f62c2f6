// Prints one "name value" line for each figure. It writes to the working directory and to ../config; scripts/bench
// provides both.

#include "bench/Rig.h"

int main() try {
    bench::Rig rig;
    bench::measureMemory(rig);
    bench::measureOrders(rig, "");
    bench::measureRecordDecoding();
    bench::measurePushes("");
    bench::measureScaling(rig);

    bench::Rig::setLogLevel("INFO");
    bench::measureOrders(rig, "_at_info");
    bench::measurePushes("_at_info");
    return 0;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "kv-bench: %s\n", failure.what());
    return 1;
}
