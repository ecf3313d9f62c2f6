#include "log/LogEvent.h"

#include <cstddef>
#include <thread>
#include <utility>

namespace utils {

using namespace std::chrono_literals;

/// What the events of one thread share, which may outlive it. Whoever lets go of it last destroys it.
struct ThreadsEvents {
    /// The thread's own, for as long as it has not let go, and one for each of its events alive.
    std::atomic<std::size_t> references{1};
    /// Its events that an appender behind an asynchronous one has yet to format.
    std::atomic<std::size_t> owed{0};
    /// Appenders that are formatting one of its events now.
    std::atomic<int> turns{0};
    /// Set as the thread ends: no turn begins after it.
    std::atomic<bool> ended{false};

    void release() noexcept {
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }
};

namespace {

/// How often the end of a thread looks whether its last events are done.
constexpr auto kDoneCheck = 1ms;

thread_local ThreadsEvents* thisThreadsEvents = nullptr;

/// Waits while `busy` keeps giving a count above zero, for as long as it changes within `patience` of `since`, which
/// it moves on with each change.
template <class Busy>
void waitWhile(Busy busy, std::chrono::steady_clock::time_point& since, std::chrono::steady_clock::duration patience) {
    for (auto left = busy(); left > 0;) {
        std::this_thread::sleep_for(kDoneCheck);
        const auto now = std::chrono::steady_clock::now();
        if (const auto count = busy(); count != left) {
            left = count;
            since = now;
        } else if (now - since >= patience) {
            return;
        }
    }
}

} // namespace

LogEvent::LogEvent(const log4cxx::LogString& logger, const log4cxx::LevelPtr& level, const log4cxx::LogString& message,
                   const log4cxx::spi::LocationInfo& location, ThreadsEvents& thread)
    : LoggingEvent(logger, level, message, location), m_thread(thread) {
    thread.references.fetch_add(1, std::memory_order_relaxed);
}

LogEvent::~LogEvent() {
    // Never formatted by some appender behind an asynchronous one, which let it go: it is owed no longer.
    if (m_owed.load(std::memory_order_acquire) > 0) {
        m_thread.owed.fetch_sub(1, std::memory_order_release);
    }
    m_thread.release();
}

void LogEvent::handOver(int appenders) const noexcept {
    if (appenders > 0 && m_owed.fetch_add(appenders, std::memory_order_acq_rel) == 0) {
        m_thread.owed.fetch_add(1, std::memory_order_relaxed);
    }
}

void LogEvent::handedOn() const noexcept {
    // An appender that an asynchronous one got after the event was handed over may take one turn too many.
    int owed = m_owed.load(std::memory_order_relaxed);
    while (owed > 0 && !m_owed.compare_exchange_weak(owed, owed - 1, std::memory_order_acq_rel)) {
    }
    if (owed == 1) {
        m_thread.owed.fetch_sub(1, std::memory_order_release);
    }
}

LogEventPtr makeLogEvent(const log4cxx::LogString& logger, const log4cxx::LevelPtr& level,
                         const log4cxx::LogString& message, const log4cxx::spi::LocationInfo& location) {
    if (thisThreadsEvents == nullptr) {
        thisThreadsEvents = new ThreadsEvents;
    }
    return std::make_shared<LogEvent>(logger, level, message, location, *thisThreadsEvents);
}

FormattingTurn::FormattingTurn(const LogEvent& event) noexcept : m_thread(&event.m_thread) {
    // Paired with the end of the thread, which sets `ended` and then reads `turns`: of two that meet, one sees the
    // other, so a turn either holds the thread up or is turned down.
    m_thread->turns.fetch_add(1, std::memory_order_seq_cst);
    if (m_thread->ended.load(std::memory_order_seq_cst)) {
        m_thread->turns.fetch_sub(1, std::memory_order_release);
        m_thread = nullptr;
    }
}

FormattingTurn::~FormattingTurn() {
    if (m_thread != nullptr) {
        m_thread->turns.fetch_sub(1, std::memory_order_release);
    }
}

void finishThisThreadsEvents(std::chrono::steady_clock::duration patience) noexcept {
    ThreadsEvents* const events = thisThreadsEvents;
    if (events == nullptr) {
        return;
    }
    auto since = std::chrono::steady_clock::now();
    waitWhile([events] { return events->owed.load(std::memory_order_acquire); }, since, patience);
    events->ended.store(true, std::memory_order_seq_cst);
    // On the same clock: a turn that outlasts the patience is one that a destination that took nothing holds.
    waitWhile([events] { return events->turns.load(std::memory_order_seq_cst); }, since, patience);
    letGoOfThisThreadsEvents();
}

void letGoOfThisThreadsEvents() noexcept {
    if (ThreadsEvents* const events = std::exchange(thisThreadsEvents, nullptr)) {
        events->release();
    }
}

} // namespace utils
