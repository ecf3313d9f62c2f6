#include "utils/ForkSafeMutex.h"

#include "support/Children.h"
#include "support/Sanitizers.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace utils {
namespace {

using namespace std::chrono_literals;

// Threads that take two of them, the later made outside the earlier, hold one nearly all the time; each child forked
// meanwhile must find both free.
TEST(ForkSafeMutex, AForkedChildFindsThemFreeWhileOtherThreadsHoldThemNested) {
    if (!support::kForkWithThreadsIsChecked) {
        GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
    }
    constexpr int kChildren = 50;
    ForkSafeMutex first;
    ForkSafeMutex second;
    std::atomic<bool> busy = true;
    const auto nest = [&] {
        while (busy) {
            const std::lock_guard outer(second);
            const std::lock_guard inner(first);
        }
    };
    std::vector<std::jthread> holders;
    holders.emplace_back(nest);
    holders.emplace_back(nest);
    int ended = 0;
    for (int i = 0; i < kChildren; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            first.lock();
            second.lock();
            std::_Exit(EXIT_SUCCESS);
        }
        ended += support::endsWithin(child, 1s) ? 1 : 0;
    }
    busy = false;
    EXPECT_EQ(ended, kChildren);
}

} // namespace
} // namespace utils
