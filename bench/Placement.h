#pragma once

#include <vector>

#include <sched.h>

namespace bench {

/// The threads that take part in a round trip.
enum class Role { Caller, Network, Server };

/// Keeps the calling thread on the processor of its role, if the process may use enough of them. Left to the scheduler,
/// the library's network thread and the bare client's settle on different ones, and the ratio then measures that.
inline void takePlace(Role role) {
    // As they were before any thread was confined; every second one, since neighbours are often halves of one core.
    static const std::vector<int> places = [] {
        cpu_set_t allowed{};
        sched_getaffinity(0, sizeof allowed, &allowed);
        std::vector<int> found;
        for (int cpu = 0; cpu < CPU_SETSIZE; cpu += 2) {
            if (CPU_ISSET(cpu, &allowed)) {
                found.push_back(cpu);
            }
        }
        return found;
    }();
    if (places.size() > static_cast<std::size_t>(Role::Server)) {
        cpu_set_t one{};
        CPU_SET(places[static_cast<std::size_t>(role)], &one);
        sched_setaffinity(0, sizeof one, &one);
    }
}

} // namespace bench
