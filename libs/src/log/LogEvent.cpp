#include "log/LogEvent.h"

#include "log/LogWriter.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>
#include <utility>

namespace utils {
namespace {

using namespace std::chrono_literals;

/// How often the end of a thread looks whether its last events are gone.
constexpr auto kReleaseCheck = 1ms;

/// The events of one thread that are still alive, and one more for as long as the thread has not let go. Counted
/// down where an event's memory is freed, which may be on any thread and after the thread has ended; whoever counts
/// it down to nothing destroys it.
struct LiveEvents {
    std::atomic<std::size_t> count{1};

    void release() noexcept {
        if (count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }
};

thread_local LiveEvents* thisThreadsEvents = nullptr;

/// Places an event and its count in one allocation, as `std::make_shared` would, and counts it while it lives.
template <class T>
struct CountingAllocator {
    using value_type = T;

    explicit CountingAllocator(LiveEvents* events) noexcept : live(events) {}
    template <class U>
    CountingAllocator(const CountingAllocator<U>& other) noexcept : live(other.live) {} // NOLINT(*-explicit-*)

    T* allocate(std::size_t count) {
        T* const memory = std::allocator<T>().allocate(count);
        live->count.fetch_add(1, std::memory_order_relaxed);
        return memory;
    }
    void deallocate(T* memory, std::size_t count) noexcept {
        std::allocator<T>().deallocate(memory, count);
        live->release();
    }

    template <class U>
    bool operator==(const CountingAllocator<U>& other) const noexcept {
        return live == other.live;
    }

    LiveEvents* live;
};

} // namespace

log4cxx::spi::LoggingEventPtr makeLogEvent(const log4cxx::LogString& logger, const log4cxx::LevelPtr& level,
                                           const log4cxx::LogString& message,
                                           const log4cxx::spi::LocationInfo& location) {
    if (thisThreadsEvents == nullptr) {
        thisThreadsEvents = new LiveEvents;
    }
    return std::allocate_shared<log4cxx::spi::LoggingEvent>(
        CountingAllocator<log4cxx::spi::LoggingEvent>(thisThreadsEvents), logger, level, message, location);
}

void waitForThisThreadsEvents() noexcept {
    LiveEvents* const live = thisThreadsEvents;
    if (live == nullptr) {
        return;
    }
    constexpr std::size_t kNoEvent = 1; // the thread's own count
    std::size_t left = live->count.load(std::memory_order_acquire);
    auto since = std::chrono::steady_clock::now();
    while (left > kNoEvent) {
        std::this_thread::sleep_for(kReleaseCheck);
        const auto now = std::chrono::steady_clock::now();
        if (const std::size_t count = live->count.load(std::memory_order_acquire); count != left) {
            left = count;
            since = now;
        } else if (now - since >= LogWriter::kStallLimit) {
            return;
        }
    }
}

void letGoOfThisThreadsEvents() noexcept {
    if (LiveEvents* const live = std::exchange(thisThreadsEvents, nullptr)) {
        live->release();
    }
}

} // namespace utils
