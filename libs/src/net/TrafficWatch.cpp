#include "net/TrafficWatch.h"

#include "log/pqLog.h"
#include "utils/ForkSafeMutex.h"
#include "utils/Strings.h"

#include <atomic>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace utils {

void TrafficCounter::add(double bytes) {
    intervalBytes += bytes;
    totalBytes += bytes;
    ++intervalPackages;
    ++totalPackages;
}

std::string TrafficCounter::reportLine(const std::string& name, std::int64_t now) const {
    constexpr double kKilo = 1024;
    constexpr double kMega = kKilo * kKilo; // for packages too
    const auto elapsed = static_cast<double>(now - lastReportTime);
    const auto perSecond = [elapsed](double amount) { return elapsed > 0 ? amount / elapsed : 0; };
    return formatText("%s: %.2fK/s[%.2fM], %.2fpkg/s[%.2fMpkg], %.2fB/pkg", name.c_str(),
                      perSecond(intervalBytes) / kKilo, totalBytes / kMega, perSecond(intervalPackages),
                      totalPackages / kMega, totalBytes / totalPackages);
}

struct CTrafficWatch::State : std::enable_shared_from_this<State> {
    using Counters = std::map<std::string, TrafficCounter, std::less<>>;

    State(int reportSeconds, boost::asio::io_context& timersLoop) : interval(reportSeconds), loop(timersLoop) {}

    /// Returns the counters as they stood at the end of the previous interval.
    Counters startInterval(std::int64_t now) {
        const std::lock_guard lock(mutex);
        return startIntervalLocked(now);
    }

    /// The caller holds the lock.
    Counters startIntervalLocked(std::int64_t now) {
        Counters finished = counters;
        for (auto& [name, counter] : counters) {
            counter.lastReportTime = now;
            counter.intervalBytes = 0;
            counter.intervalPackages = 0;
        }
        if (timer) {
            timer->expires_after(interval);
            timer->async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
                if (const auto self = weak.lock()) {
                    self->report(error);
                }
            });
        }
        return finished;
    }

    /// The caller holds the lock. The counter stays where it is as long as the watch.
    TrafficCounter& add(std::string_view name, double bytes) {
        if (!timer && interval.count() > 0) {
            // The first count makes the timer, and with it the loop's descriptors: a watch that is only made, as the
            // library loads, opens nothing.
            timer.emplace(loop);
            startIntervalLocked(std::time(nullptr));
        }
        auto entry = counters.find(name);
        if (entry == counters.end()) {
            entry = counters.emplace(name, TrafficCounter{.lastReportTime = std::time(nullptr)}).first;
        }
        entry->second.add(bytes);
        return entry->second;
    }

    void report(const boost::system::error_code& error) {
        if (error) {
            return;
        }
        // The lines are written from a copy, so that no order waits in record() for the log file.
        const std::int64_t now = std::time(nullptr);
        const Counters finished = startInterval(now);
        if (const Logger* const target = logger; target != nullptr && target->isEnabledFor(ELogLevel::Debug)) {
            for (const auto& [name, counter] : finished) {
                target->write(ELogLevel::Debug, counter.reportLine(name, now), PQ_LOG_LOCATION);
            }
        }
    }

    const std::chrono::seconds interval;
    std::atomic<const Logger*> logger{nullptr};

    boost::asio::io_context& loop;

    ForkSafeMutex mutex; ///< Guards the counters and the timer; a forked child counts on.
    Counters counters;
    std::optional<boost::asio::steady_timer> timer;
};

CTrafficWatch::CTrafficWatch(int reportSeconds, boost::asio::io_context& loop, const Logger* logger)
    : m_state(std::make_shared<State>(reportSeconds, loop)) {
    setLogger(logger);
}

namespace {

/// The count of every connection's traffic. Connections may count until the very end of the process, so none of this
/// is ever torn down. It is made as the library loads, but its thread starts with the first count: a thread of the
/// library's from the load on would make every fork of the host one of a process with threads.
struct ProcessWide {
    explicit ProcessWide(ProcessWide* before = nullptr) : parents(before) {}

    void startOnce() {
        if (started.load(std::memory_order_acquire)) {
            return;
        }
        // A fork waits for this lock, so a child never finds the thread half started.
        const std::lock_guard lock(mutex);
        if (!started.load(std::memory_order_relaxed)) {
            std::thread([this] {
                const auto work = boost::asio::make_work_guard(loop);
                loop.run();
            }).detach();
            started.store(true, std::memory_order_release);
        }
    }

    const std::uint64_t generation = processGeneration();
    /// In a forked child, the parent's, which stays as it is: its thread is not here, and its loop is shared with the
    /// parent's.
    ProcessWide* const parents;
    boost::asio::io_context loop;
    CTrafficWatchPtr watch =
        std::make_shared<CTrafficWatch>(CTrafficWatch::kDefaultReportSeconds, loop, &Logger::standard());
    ForkSafeMutex mutex;
    std::atomic<bool> started = false;
};

std::atomic<ProcessWide*> processWide{nullptr};

/// A forked child makes one of its own at its first count. Of two threads that make one at once, one keeps its own.
ProcessWide& currentProcessWide() {
    ProcessWide* counts = processWide.load(std::memory_order_acquire);
    while (counts == nullptr || counts->generation != processGeneration()) {
        auto* const fresh = new ProcessWide(counts);
        if (processWide.compare_exchange_strong(counts, fresh, std::memory_order_acq_rel)) {
            return *fresh;
        }
        delete fresh;
    }
    return *counts;
}

[[maybe_unused]] const ProcessWide& processWideMadeAtLoad = currentProcessWide();

} // namespace

const std::shared_ptr<CTrafficWatch>& CTrafficWatch::getInstance() {
    ProcessWide& counts = currentProcessWide();
    counts.startOnce();
    return counts.watch;
}

void CTrafficWatch::record(std::string_view name, double bytes) {
    const std::lock_guard lock(m_state->mutex);
    m_state->add(name, bytes);
}

void CTrafficWatch::record(std::initializer_list<std::pair<std::string_view, double>> packages) {
    const std::lock_guard lock(m_state->mutex);
    for (const auto& [name, bytes] : packages) {
        m_state->add(name, bytes);
    }
}

void CTrafficWatch::record(Place& place, std::string_view name, double bytes) {
    const std::lock_guard lock(m_state->mutex);
    if (place.m_counter == nullptr) {
        place.m_counter = &m_state->add(name, bytes);
    } else {
        place.m_counter->add(bytes);
    }
}

void CTrafficWatch::report(const boost::system::error_code& error) {
    m_state->report(error);
}

void CTrafficWatch::setLogger(const Logger* logger) {
    m_state->logger = logger;
}

} // namespace utils
