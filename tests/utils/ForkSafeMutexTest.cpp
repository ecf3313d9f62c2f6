#include "utils/ForkSafeMutex.h"

#include "support/Children.h"
#include "support/Sanitizers.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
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

/// A fork-held lock that counts the times a fork waited to take it.
class CountedLock final : public ForkHeldLock {
public:
    CountedLock() { enlist(); }
    ~CountedLock() { delist(); }

    void lock() override {
        ++waits;
        mutex.lock();
    }
    bool try_lock() override { return mutex.try_lock(); }
    void unlock() override { mutex.unlock(); }

    std::mutex mutex; ///< what the other thread takes, unseen by the counts
    std::atomic<int> waits = 0;
};

template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// A fork that backs off from the lock it waited for, because another is taken, must let go of that one too: the thread
// that holds the other may want it next. The fork meets `later` taken, waits for it, then meets `earlier` taken.
TEST(ForkSafeMutex, AForkBacksOffFromEveryLockItHoldsWhenOneIsTaken) {
    if (!support::kForkWithThreadsIsChecked) {
        GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
    }
    CountedLock earlier;
    CountedLock later;
    later.mutex.lock();
    std::promise<bool> childEnded;
    std::thread forking([&childEnded] {
        const pid_t child = fork();
        if (child == 0) {
            std::_Exit(EXIT_SUCCESS);
        }
        childEnded.set_value(support::endsWithin(child, 20s));
    });
    ASSERT_TRUE(eventually([&] { return later.waits > 0; }));
    earlier.mutex.lock();
    const int waitsForEarlier = earlier.waits;
    later.mutex.unlock();
    ASSERT_TRUE(eventually([&] { return earlier.waits > waitsForEarlier; }));
    const bool laterLetGo = later.mutex.try_lock();
    if (laterLetGo) {
        later.mutex.unlock();
    }
    earlier.mutex.unlock();
    EXPECT_TRUE(laterLetGo);
    EXPECT_TRUE(childEnded.get_future().get());
    forking.join();
}

} // namespace
} // namespace utils
