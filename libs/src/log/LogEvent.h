#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <log4cxx/spi/loggingevent.h>

namespace utils {

struct ThreadsEvents;

/// How far the appenders behind one asynchronous appender have got, by the places of the lines that it was handed.
struct AsyncProgress {
    std::uint64_t handed = 0;            ///< only the writer's thread counts
    std::atomic<std::uint64_t> begun{0}; ///< the place of the last line that its appenders have begun
};

/// An event that the library made on the thread that logs. log4cxx 1.0.0 keeps in an event only a reference to its
/// thread's name, which ends with the thread; this event keeps a copy of both of the thread's names, made once for
/// each thread, and the library's pattern layouts print those (see `makeLayoutSafe`). So a line needs nothing of its
/// thread once the thread's last call has returned, and a thread waits for no line at its end. Any other layout reads
/// the thread's memory, and gets the event only through a `FormattingTurn`, which turns it down once the thread has
/// ended.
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

    /// What `getThreadName` and `getThreadUserName` gave on the thread that made the event, valid for as long as the
    /// event lives.
    const log4cxx::LogString& threadName() const noexcept;
    const log4cxx::LogString& threadUserName() const noexcept;

    /// On the writer's thread, before the event goes to an asynchronous appender: gives it the next place there, and
    /// for a line that its caller waits for, counts the `appenders` behind that have yet to write it.
    void handOver(AsyncProgress& async, int appenders, bool waited) const noexcept;

    /// On the asynchronous appender's thread, as one of its appenders begins the event.
    void beginBehind(AsyncProgress& async) const noexcept;

    /// An appender behind an asynchronous one has written the event, or let it pass.
    void handedOn() const noexcept;

    /// Whether the event is through every asynchronous appender it was handed to: each appender behind has had it, or
    /// a later line has begun there, as after a line that a full buffer dropped.
    bool throughAsyncAppenders() const noexcept;

    /// Where the asynchronous appenders have got, added up: it changes while they get anywhere.
    std::uint64_t asyncProgress() const noexcept;

    /// The text that the layout numbered `layout` made of the event on its own thread, or null. Texts are added only
    /// before the event is queued, and never after.
    const log4cxx::LogString* textOf(std::uint64_t layout) const noexcept;
    void keepText(std::uint64_t layout, log4cxx::LogString text);

private:
    friend class FormattingTurn;

    ThreadsEvents& m_thread;
    /// Appenders behind asynchronous ones that have yet to write it.
    mutable std::atomic<int> m_owed{0};
    struct Place {
        AsyncProgress* async = nullptr;
        std::uint64_t place = 0;
    };
    /// Its places at the first asynchronous appenders it went to, written by the writer's thread before it hands the
    /// event over, which the appender's lock then publishes.
    mutable std::array<Place, 2> m_places{};
    std::vector<std::pair<std::uint64_t, log4cxx::LogString>> m_texts;
};

using LogEventPtr = std::shared_ptr<LogEvent>;

/// An event of the calling thread.
LogEventPtr makeLogEvent(const log4cxx::LogString& logger, const log4cxx::LevelPtr& level,
                         const log4cxx::LogString& message, const log4cxx::spi::LocationInfo& location);

/// Held by whoever hands an event to something that reads its thread's memory, a layout other than the library's
/// own or an appender without a layout: while it lives, the event's thread does not end; false, and the event must
/// be left alone, once that thread has begun to end. Costs a few atomic operations.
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

/// At the end of the calling thread: closes the door on turns, waits for those that are open, and lets go of the
/// thread's record. A turn is held only while a layout formats a line in memory, or while an appender without a
/// layout, which only a host's own class can be, appends one: the wait ends as well once nothing has moved for
/// `patience`. A line that the thread logs after this point, from a destructor of its own, is as one of an ended
/// thread from the start.
void finishThisThreadsEvents(std::chrono::steady_clock::duration patience) noexcept;

/// In a forked child, where the events that the parent's threads hold are no business of the child's thread: the
/// thread's next event starts a fresh record.
void letGoOfThisThreadsEvents() noexcept;

} // namespace utils
