#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include <log4cxx/spi/loggingevent.h>

namespace utils {

struct ThreadsEvents;

/// An event that the library made on the thread that logs. log4cxx 1.0.0 keeps in an event only a reference to its
/// thread's name, which ends with the thread, so the rule is: an event is formatted before its thread ends, or never.
/// The thread waits at its end for what is still to be formatted (see `finishThisThreadsEvents`), and an appender that
/// the library calls gets an event only through a `FormattingTurn`, which turns it down once its thread has ended.
/// What an appender keeps after it has formatted an event, as a rolling file keeps the last, holds nobody up.
class LogEvent final : public log4cxx::spi::LoggingEvent {
public:
    /// Made by `makeLogEvent` alone, on the thread whose event it is.
    LogEvent(const log4cxx::LogString& logger, const log4cxx::LevelPtr& level, const log4cxx::LogString& message,
             const log4cxx::spi::LocationInfo& location, ThreadsEvents& thread);
    ~LogEvent() override;
    LogEvent(const LogEvent&) = delete;
    LogEvent& operator=(const LogEvent&) = delete;

    /// The library's event behind a pointer that only ever holds one, as the writer's queue does.
    static const LogEvent& of(const log4cxx::spi::LoggingEventPtr& event) noexcept {
        return static_cast<const LogEvent&>(*event);
    }

    /// Before the event goes to an asynchronous appender: each of the `appenders` behind it has yet to format it, on
    /// the appender's own thread, and the thread that made the event waits for that at its end.
    void handOver(int appenders) const noexcept;

    /// An appender behind an asynchronous one has had its turn at the event, or let it pass.
    void handedOn() const noexcept;

private:
    friend class FormattingTurn;

    ThreadsEvents& m_thread;
    /// Appenders behind asynchronous ones that have yet to format it.
    mutable std::atomic<int> m_owed{0};
};

using LogEventPtr = std::shared_ptr<LogEvent>;

/// An event of the calling thread.
LogEventPtr makeLogEvent(const log4cxx::LogString& logger, const log4cxx::LevelPtr& level,
                         const log4cxx::LogString& message, const log4cxx::spi::LocationInfo& location);

/// Held by whoever hands an event to an appender that formats it: while it lives, the event's thread does not end;
/// false, and the event must be left alone, once that thread has begun to end. Costs a few atomic operations.
class FormattingTurn {
public:
    explicit FormattingTurn(const LogEvent& event) noexcept;
    ~FormattingTurn();
    FormattingTurn(const FormattingTurn&) = delete;
    FormattingTurn& operator=(const FormattingTurn&) = delete;

    explicit operator bool() const noexcept { return m_thread != nullptr; }

private:
    ThreadsEvents* m_thread;
};

/// At the end of the calling thread, once the writer has written its events or given them up: waits until every event
/// that the thread handed to an asynchronous appender has been formatted, then closes the door on the rest, waits for
/// the turns that are open, and lets go as `letGoOfThisThreadsEvents` does. The wait ends as well once nothing has
/// moved for `patience`: a destination that takes nothing keeps a turn open, and the asynchronous appender in front of
/// it keeps its events, which are then never formatted.
void finishThisThreadsEvents(std::chrono::steady_clock::duration patience) noexcept;

/// In a forked child, where the events that the parent's threads hold are no business of the child's thread: the
/// thread's next event starts a fresh count.
void letGoOfThisThreadsEvents() noexcept;

} // namespace utils
