#pragma once

// Each of these measures one subject and prints its figures. A ratio always compares two things that took turns within
// the same run, so that it holds on a faster machine and on a busy one.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

class Rig;

/// Run it first: later on, the heap has room to spare that would hide any growth.
void measureMemory(Rig& rig);
/// `suffix` goes behind each name.
void measureOrders(Rig& rig, const std::string& suffix);
void measureRecordDecoding();
void measurePushes(const std::string& suffix);
void measurePushesOverTls(Rig& rig, const std::string& suffix);
void measureScaling(Rig& rig);
/// The longest end of a thread that has logged, over the kinds of appender a host may use.
void measureThreadEnds();
/// Kills children that log, and counts what their log lost.
void measureCrashLoss(const std::string& suffix);

using Clock = std::chrono::steady_clock;

inline double microseconds(Clock::duration time) {
    return std::chrono::duration<double, std::micro>(time).count();
}

inline double percentile(std::vector<double> samples, double share) {
    const auto at = samples.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), at, samples.end());
    return *at;
}

inline double median(std::vector<double> samples) {
    return percentile(std::move(samples), 0.5);
}

inline void print(const std::string& name, double value) {
    std::printf("%s %.*f\n", name.c_str(), value < 1000 ? 2 : 0, value);
    std::fflush(stdout);
}

} // namespace bench
