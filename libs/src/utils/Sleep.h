#pragma once

#include <chrono>
#include <thread>

namespace utils {

/// Blocks the calling thread for at least that long, fractions of a second included.
inline void sleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace utils
