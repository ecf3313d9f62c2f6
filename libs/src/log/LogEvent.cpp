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
    /// Holders of a `FormattingTurn` for one of its events now.
    std::atomic<int> turns{0};
    /// Set as the thread ends: no turn begins after it.
    std::atomic<bool> ended{false};
    /// Copied from the thread's first event, before any other thread can see the record, and never changed: log4cxx
    /// takes a thread's names once, too.
    log4cxx::LogString name;
    log4cxx::LogString userName;
    bool named = false;

    void release() noexcept {
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }
};

namespace {

/// How often the end of a thread looks whether the turns on its events are over.
constexpr auto kDoneCheck = 100us;

thread_local ThreadsEvents* thisThreadsEvents = nullptr;
/// Set once the thread has finished its events, for whatever it logs after that.
thread_local bool thisThreadHasEnded = false;

} // namespace

LogEvent::LogEvent(const log4cxx::LogString& logger, const log4cxx::LevelPtr& level, const log4cxx::LogString& message,
                   const log4cxx::spi::LocationInfo& location, ThreadsEvents& thread)
    : LoggingEvent(logger, level, message, location), m_thread(thread) {
    thread.references.fetch_add(1, std::memory_order_relaxed);
    if (!thread.named) {
        thread.name = getThreadName();
        thread.userName = getThreadUserName();
        thread.named = true;
    }
}

LogEvent::~LogEvent() {
    m_thread.release();
}

const log4cxx::LogString& LogEvent::threadName() const noexcept {
    return m_thread.name;
}

const log4cxx::LogString& LogEvent::threadUserName() const noexcept {
    return m_thread.userName;
}

const log4cxx::LogString* LogEvent::textOf(std::uint64_t layout) const noexcept {
    for (const auto& [number, text] : m_texts) {
        if (number == layout) {
            return &text;
        }
    }
    return nullptr;
}

void LogEvent::keepText(std::uint64_t layout, log4cxx::LogString text) {
    m_texts.emplace_back(layout, std::move(text));
}

void LogEvent::handOver(AsyncProgress& async, int appenders, bool waited) const noexcept {
    for (Place& place : m_places) {
        if (place.async == nullptr) {
            place = {&async, ++async.handed};
            break;
        }
    }
    if (waited && appenders > 0) {
        m_owed.fetch_add(appenders, std::memory_order_acq_rel);
    }
}

void LogEvent::beginBehind(AsyncProgress& async) const noexcept {
    for (const Place& place : m_places) {
        if (place.async == &async) {
            // Only this appender's thread moves it on.
            if (async.begun.load(std::memory_order_relaxed) < place.place) {
                async.begun.store(place.place, std::memory_order_release);
            }
            return;
        }
    }
}

bool LogEvent::throughAsyncAppenders() const noexcept {
    if (m_owed.load(std::memory_order_acquire) <= 0) {
        return true;
    }
    bool placed = false;
    for (const Place& place : m_places) {
        if (place.async != nullptr) {
            placed = true;
            if (place.async->begun.load(std::memory_order_acquire) <= place.place) {
                return false;
            }
        }
    }
    return placed;
}

std::uint64_t LogEvent::asyncProgress() const noexcept {
    std::uint64_t sum = 0;
    for (const Place& place : m_places) {
        if (place.async != nullptr) {
            sum += place.async->begun.load(std::memory_order_relaxed);
        }
    }
    return sum;
}

void LogEvent::handedOn() const noexcept {
    // An appender that an asynchronous one got after the event was handed over may take one turn too many.
    int owed = m_owed.load(std::memory_order_relaxed);
    while (owed > 0 && !m_owed.compare_exchange_weak(owed, owed - 1, std::memory_order_acq_rel)) {
    }
}

LogEventPtr makeLogEvent(const log4cxx::LogString& logger, const log4cxx::LevelPtr& level,
                         const log4cxx::LogString& message, const log4cxx::spi::LocationInfo& location) {
    if (thisThreadHasEnded) {
        // A line of a destructor that runs after the thread's end: a record of its own, which it alone holds.
        auto* const record = new ThreadsEvents;
        record->references = 0;
        record->ended = true;
        return std::make_shared<LogEvent>(logger, level, message, location, *record);
    }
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
    thisThreadHasEnded = true;
    if (events == nullptr) {
        return;
    }
    events->ended.store(true, std::memory_order_seq_cst);
    auto since = std::chrono::steady_clock::now();
    for (int left = events->turns.load(std::memory_order_seq_cst); left > 0;) {
        std::this_thread::sleep_for(kDoneCheck);
        const auto now = std::chrono::steady_clock::now();
        if (const int count = events->turns.load(std::memory_order_seq_cst); count != left) {
            left = count;
            since = now;
        } else if (now - since >= patience) {
            break;
        }
    }
    letGoOfThisThreadsEvents();
}

void letGoOfThisThreadsEvents() noexcept {
    if (ThreadsEvents* const events = std::exchange(thisThreadsEvents, nullptr)) {
        events->release();
    }
}

} // namespace utils
