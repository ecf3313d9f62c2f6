#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include <log4cxx/spi/loggingevent.h>

namespace log4cxx {
class Logger;
namespace helpers {
class Pool;
} // namespace helpers
} // namespace log4cxx

namespace utils {

/// Hands log events to the appenders of their loggers on a thread of its own, in the order they came, so that a
/// caller never waits for a file. Events are made by the caller and so keep its time, its thread's name and its
/// diagnostic contexts. Any thread may call; the thread is started by the first event.
class LogWriter {
public:
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    /// The writer of the library's loggers. Never destroyed, since its thread never ends; a forked child starts
    /// a thread of its own and leaves the parent's events to the parent.
    static LogWriter& instance();

    /// The caller holds a LogGuard. With `wait`, returns once this event and every one before it has been written.
    /// Once the writer has stopped for the exit, the event is dropped.
    void write(const log4cxx::Logger& logger, log4cxx::spi::LoggingEventPtr event, bool wait);

    /// Returns true once every event queued before the call has been written; false when the deadline passed first.
    /// Returns at once on the writer's own thread and once the writer has stopped.
    bool flush(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

    /// Callers waiting for room.
    int callersWaitingForRoom() const;

private:
    struct Entry {
        const log4cxx::Logger* logger;
        log4cxx::spi::LoggingEventPtr event;
    };

    /// Holds at most `capacity` events that are not yet being written. A caller that finds it full waits for room.
    explicit LogWriter(std::size_t capacity);

    void start();
    [[noreturn]] void run();
    /// False when logging has closed for the exit.
    static bool writeOut(const std::vector<Entry>& batch, log4cxx::helpers::Pool& pool);
    /// Destroys the events, or keeps them as they are once logging has closed for the exit. On the thread only.
    void discard(std::vector<Entry>& events);
    void forgetParentAfterFork();

    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;     ///< the thread waits for events
    std::condition_variable m_progress; ///< callers wait for room, or for their events to be written
    std::vector<Entry> m_queue;
    /// Written events, which the next caller destroys: freeing them on the writer's thread would contend for the
    /// heap of the threads that made them.
    std::vector<Entry> m_written;
    std::vector<Entry> m_abandoned;   ///< events that came too late for the exit
    std::uint64_t m_queued = 0;       ///< events ever queued
    std::uint64_t m_writtenCount = 0; ///< events ever written, or dropped in a forked child
    int m_waitingForRoom = 0;
    int m_waitingForWrites = 0;
    bool m_running = false;
    bool m_asleep = false; ///< the thread waits without a deadline, and has to be woken
    bool m_stopped = false;
};

} // namespace utils
