#pragma once

#include "log/LogEvent.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include <log4cxx/spi/loggingevent.h>
#include <sys/types.h>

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
///
/// Promises, each kept by one part of this class:
/// - A waiting caller returns once its event and all before it are written, behind asynchronous appenders too. A caller
/// that finds the queue full
///   waits for room. No wait is without an end: a destination that has taken nothing for `kStallLimit` while
///   there was work gives up every event queued by then, and they are never written.
/// - An event needs nothing of its thread (see `LogEvent`), so a thread's end waits for none of its events. What is
///   given up is never handed to an appender, and is counted as lost to the appender that the thread was stuck in
///   (see `linesLost`).
/// - Each appender gets each event, whether or not another appender fails on it.
/// - A fork happens between two batches, with every event queued before it written and no lock of the writer or
///   of log4cxx held by the writer; the locks of the appenders that other threads may be in are taken for it (see
///   `holdAppendersForFork`). The child starts with an empty queue, fresh locks and a writer of its own.
///   When the writer gets nowhere for a quarter of a second while it waits for something, rather than for a turn on
///   the processor, the fork goes on without it and gives nothing up: the thread that forks may be the one it waits
///   for. A child forked while the writer was inside an appender writes
///   nothing. A fork made by the writer's own thread, from inside an appender, leaves everything as it is, in
///   parent and child.
/// - The exit writes everything queued before it by the same rule, then stops the writer for good.
class LogWriter {
public:
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    /// How long a destination may take nothing before what is queued for it is given up.
    static constexpr std::chrono::seconds kStallLimit{10};

    /// The writer of the library's loggers. Never destroyed, since its thread never ends.
    static LogWriter& instance();

    /// The caller holds a LogGuard. With `wait`, returns once this event and every one before it has been written.
    /// Once the writer has stopped for the exit, the event is dropped.
    /// Without `mayWaitForRoom`, a full queue takes the event all the same: for a thread that the writer may be
    /// waiting for.
    void write(const log4cxx::Logger& logger, LogEventPtr event, bool wait, bool mayWaitForRoom = true);

    /// Waits until every event queued before the call has been written or given up, and returns true when no event
    /// was ever given up. Waits for nothing on the writer's own thread, where it returns true, nor once the writer
    /// has stopped.
    bool flush();

    /// Flushes, then stops the writer for good: later events are dropped. For the exit. Returns true when log4cxx
    /// may be shut down: no thread, here or in the parent this process was forked from, is stuck inside an appender.
    bool stop();

    /// Has the thread run `change` between two batches, once every event queued before the call has been written or
    /// given up and before any event queued after it: no event meets log4cxx halfway through a change of its
    /// configuration, and lines logged meanwhile are written once it has run. Returns true once it has run, or false
    /// when it has not by the time a waiting caller would give up, as a flush does for a destination that takes
    /// nothing, or once the writer has stopped. It then runs once the thread gets out, so it must own what it uses. On
    /// the writer's own thread, runs `change` at once.
    bool holdWhile(std::function<void()> change);

    /// The first half of holdWhile, for a caller that hands changes over under a lock of its own, which it must not
    /// hold while it waits: changes run in the order they were queued. Returns what awaitChange takes.
    std::uint64_t queueChange(std::function<void()> change);

    /// The second half of holdWhile.
    bool awaitChange(std::uint64_t change);

    /// Changes queued and not yet run.
    std::size_t changesPending() const;

    /// Callers waiting for room.
    int callersWaitingForRoom() const;

    /// The thread waits for events without a deadline, so that the next one has to wake it.
    bool asleep() const;

private:
    struct Entry {
        const log4cxx::Logger* logger;
        log4cxx::spi::LoggingEventPtr event;
    };

    struct Change {
        std::uint64_t after; ///< the sequence of the last event queued before it
        std::function<void()> run;
    };

    /// Everything that a forked child must not take over from its parent.
    struct Sync {
        std::mutex mutex;
        std::condition_variable wake;     ///< the thread waits for events
        std::condition_variable progress; ///< callers wait for room, for their events, or for a fork to end
        /// In a forked child, the parent's, which may be neither used nor destroyed here.
        Sync* leftBehind = nullptr;
    };

    /// Holds at most `capacity` events that are not yet being written.
    explicit LogWriter(std::size_t capacity);

    void start();
    [[noreturn]] void run();
    void writeOut(std::vector<Entry>& batch, std::uint64_t batchEnd, log4cxx::helpers::Pool& pool);
    /// Waits until `done`, or until the thread has stalled in a batch, when everything queued is given up.
    template <class Done>
    void waitWhileWriting(std::unique_lock<std::mutex>& lock, Done done);
    /// Waits until every event up to `sequence` has been written or given up.
    void waitForEvents(std::unique_lock<std::mutex>& lock, std::uint64_t sequence);
    void giveUpQueued(std::unique_lock<std::mutex>& lock);
    /// After a WARN line or worse has been written: waits until the appenders behind asynchronous ones have it.
    void waitBehindAsyncAppenders(const LogEvent& event) noexcept;

    void runChange(std::unique_lock<std::mutex>& lock);
    /// Waits until every event is written and the thread is between batches, for as long as it gets somewhere.
    void waitForForkPoint(std::unique_lock<std::mutex>& lock);

    void prepareFork();
    void resumeAfterFork();
    void startChildAfterFork();

    const std::size_t m_capacity;
    /// Replaced in a forked child, where the old one may be held by a thread that is gone.
    Sync* m_sync;
    std::vector<Entry> m_queue;
    /// Written events, which callers destroy a few at a time, so that none of them is held up by a whole batch. A
    /// batch that is written while some still wait here is destroyed by the thread.
    std::vector<Entry> m_written;
    std::vector<Entry> m_abandoned; ///< events that came too late for the exit
    std::deque<Change> m_changes;   ///< in the order they run
    std::uint64_t m_changesQueued = 0;
    std::uint64_t m_changesRun = 0;
    std::uint64_t m_queued = 0;                     ///< events ever queued; an event's sequence is the count after it
    std::uint64_t m_handled = 0;                    ///< events written or given up, always a prefix of the queued ones
    std::atomic<std::uint64_t> m_givenUpThrough{0}; ///< events up to this sequence are never written
    std::atomic<std::uint64_t> m_writing{0};        ///< the sequence of the event in hand, while in a batch
    /// Batches begun and events handed to the appenders.
    std::atomic<std::uint64_t> m_progress{0};
    std::atomic<pid_t> m_writerThread{0}; ///< its id in the kernel, for a fork to see whether it can run
    /// The progress at which the thread last stalled: while it stays there, nobody waits for it again.
    std::uint64_t m_stalledAt = UINT64_MAX;
    int m_waitingForRoom = 0;
    int m_waitingForWrites = 0;
    bool m_running = false;
    bool m_inBatch = false; ///< the thread works outside the lock
    bool m_asleep = false;  ///< the thread waits without a deadline, and has to be woken
    bool m_forking = false;
    bool m_stopped = false;
    /// Forked while the thread was inside an appender, whose lock nobody here will ever release.
    bool m_appenderHeld = false;
};

} // namespace utils
