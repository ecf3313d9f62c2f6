#include "log/LogWriter.h"

#include "log/LogAppenders.h"
#include "log/LogEvent.h"
#include "log/LogFork.h"
#include "log/LogGuard.h"
#include "log/LogLosses.h"
#include "log/pqLog.h"
#include "utils/ForkSafeMutex.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/logger.h>
#include <pthread.h>
#include <unistd.h>

namespace utils {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// The lines of a burst of a thousand orders, at INFO; a line rarely holds more than a few hundred bytes.
constexpr std::size_t kCapacity = 4096;

/// How long the thread stays awake for more events. Callers wake a thread that sleeps longer than that, which
/// costs them a system call, so under steady logging nobody has to.
constexpr auto kNap = 10ms;

/// How often a waiting caller looks whether the thread is still getting anywhere.
constexpr auto kStallCheck = 100ms;

/// How long a fork waits for a thread that gets nowhere while it sleeps. The thread that forks may be the one the
/// writer waits for, as when an asynchronous appender's own thread rolls a file over into gzip while the writer
/// waits for room in that appender. A writer that is ready to run but has to share a busy machine is waited for.
constexpr auto kForkPatience = 250ms;
constexpr auto kForkCheck = 5ms;

/// Whether the thread is running or ready to run, rather than waiting for something, as the kernel sees it now.
bool isRunnable(pid_t thread) {
    const std::string path = "/proc/self/task/" + std::to_string(thread) + "/stat";
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    constexpr std::size_t kLongestStatLine = 512; // the state comes in the first hundred or so
    std::array<char, kLongestStatLine> stat{};
    const ssize_t size = ::read(file, stat.data(), stat.size() - 1);
    ::close(file);
    // "tid (name) S ...": the name may hold anything, so the state follows the last parenthesis.
    const std::string_view text(stat.data(), size > 0 ? static_cast<std::size_t>(size) : 0);
    const std::size_t end = text.rfind(')');
    return end != std::string_view::npos && end + 2 < text.size() && text[end + 2] == 'R';
}

/// How often a WARN line's caller looks whether the appenders behind an asynchronous one have written it.
constexpr auto kBehindAsyncCheck = 1ms;

/// Written events that a caller destroys on its way: more than the one it adds, so that they never pile up.
constexpr std::size_t kRetiredPerCall = 4;

/// What the writer knows of each thread, in one place, since each look-up of a thread's own variable costs a call.
struct ThreadState {
    /// Set on the writer's thread, where waiting for the writer would wait forever.
    bool onWriterThread = false;
};
thread_local ThreadState thisThread;

LogWriter* libraryWriter = nullptr;

// Made while the library loads: a fork that caught a thread halfway through would leave the child waiting forever.
[[maybe_unused]] const auto& writerMadeAtLoad = LogWriter::instance();

} // namespace

void flushLog() noexcept {
    LogWriter::instance().flush();
}

LogWriter::LogWriter(std::size_t capacity) : m_capacity(capacity), m_sync(new Sync) {
    m_queue.reserve(capacity);
}

LogWriter& LogWriter::instance() {
    static const bool created = [] {
        libraryWriter = new LogWriter(kCapacity);
        atFork([] { libraryWriter->prepareFork(); }, [] { libraryWriter->resumeAfterFork(); },
               [] { libraryWriter->startChildAfterFork(); });
        return true;
    }();
    static_cast<void>(created);
    return *libraryWriter;
}

void LogWriter::write(const log4cxx::Logger& logger, LogEventPtr event, bool wait, bool mayWaitForRoom) {
    ThreadState& here = thisThread;
    if (here.onWriterThread) {
        log4cxx::helpers::Pool pool;
        appendEverywhere(logger, event, pool);
        return;
    }
    // Made after the event, and so after log4cxx's record of this thread's name, which makes it end before that. A
    // line needs nothing of its thread, so the end waits for none: it only closes the door on the layouts that read
    // the thread (see `finishThisThreadsEvents`).
    struct ThreadEnd {
        ~ThreadEnd() { finishThisThreadsEvents(kStallLimit); }
    };
    thread_local const ThreadEnd threadEnd;
    // Kept for the wait behind asynchronous appenders: the writer may destroy its own reference meanwhile.
    LogEventPtr waitedFor = wait ? event : nullptr;

    std::array<Entry, kRetiredPerCall> retired; // destroyed once the lock is released
    std::unique_lock lock(m_sync->mutex);
    for (std::size_t i = 0; i < retired.size() && !m_written.empty(); ++i) {
        retired[i] = std::move(m_written.back());
        m_written.pop_back();
    }
    if (!m_running && !m_stopped) {
        start();
    }
    if (const auto mayQueue =
            [this, mayWaitForRoom] {
                return (!m_forking && (m_queue.size() < m_capacity || !mayWaitForRoom)) || m_stopped;
            };
        !mayQueue()) {
        m_sync->wake.notify_one();
        ++m_waitingForRoom;
        while (!mayQueue()) {
            waitWhileWriting(lock, mayQueue);
        }
        --m_waitingForRoom;
    }
    if (m_stopped) {
        return;
    }
    m_queue.push_back({&logger, std::move(event)});
    const std::uint64_t sequence = ++m_queued;
    if (wait) {
        m_sync->wake.notify_one();
        ++m_waitingForWrites;
        waitForEvents(lock, sequence);
        --m_waitingForWrites;
        const bool givenUp = sequence <= m_givenUpThrough.load(std::memory_order_relaxed);
        lock.unlock();
        if (!givenUp) {
            waitBehindAsyncAppenders(*waitedFor);
            waitedFor.reset();
        }
    } else if (m_asleep) {
        m_sync->wake.notify_one();
    }
}

void LogWriter::waitBehindAsyncAppenders(const LogEvent& event) noexcept {
    // The event is alive: the queue's entry, or the written batch that holds it, is destroyed only by a later call.
    // What keeps this going, while the appenders behind get somewhere within the stall limit: the lines queued in
    // front of it in the asynchronous appender, a destination that is slow or takes nothing, and a rollover into gzip
    // or zip on the asynchronous appender's thread.
    std::uint64_t seen = event.asyncProgress();
    auto since = Clock::now();
    while (!event.throughAsyncAppenders()) {
        std::this_thread::sleep_for(kBehindAsyncCheck);
        const auto now = Clock::now();
        if (const std::uint64_t progress = event.asyncProgress(); progress != seen) {
            seen = progress;
            since = now;
        } else if (now - since >= kStallLimit) {
            return;
        }
    }
}

bool LogWriter::flush() {
    if (thisThread.onWriterThread) {
        return true;
    }
    std::unique_lock lock(m_sync->mutex);
    if (m_handled < m_queued && !m_stopped) {
        m_sync->wake.notify_one();
        ++m_waitingForWrites;
        waitForEvents(lock, m_queued);
        --m_waitingForWrites;
    }
    return m_handled == m_queued && m_givenUpThrough.load(std::memory_order_relaxed) == 0;
}

bool LogWriter::stop() {
    flush();
    std::unique_lock lock(m_sync->mutex);
    m_stopped = true;
    m_givenUpThrough = m_queued;
    m_sync->progress.notify_all();
    if (thisThread.onWriterThread) {
        return false; // called from inside an appender
    }
    // A batch that began after the flush holds only lines of the exit, which are skipped now; a writer that is
    // merely busy with it is out within a line.
    ++m_waitingForWrites;
    waitWhileWriting(lock, [this] { return !m_inBatch; });
    --m_waitingForWrites;
    return !m_inBatch && !m_appenderHeld;
}

int LogWriter::callersWaitingForRoom() const {
    const std::lock_guard lock(m_sync->mutex);
    return m_waitingForRoom;
}

bool LogWriter::asleep() const {
    const std::lock_guard lock(m_sync->mutex);
    return m_asleep;
}

template <class Done>
void LogWriter::waitWhileWriting(std::unique_lock<std::mutex>& lock, Done done) {
    // Progress is counted by the thread in events, and by the waiter in time: a batch may take long, one event
    // written within kStallLimit is enough.
    std::uint64_t seen = m_progress.load(std::memory_order_relaxed);
    Clock::time_point since = Clock::now();
    if (!done() && m_inBatch && seen == m_stalledAt) {
        // Still stuck where a wait before gave up.
        giveUpQueued(lock);
        return;
    }
    while (!m_sync->progress.wait_for(lock, kStallCheck, done)) {
        const std::uint64_t progress = m_progress.load(std::memory_order_relaxed);
        const Clock::time_point now = Clock::now();
        if (progress != seen || !m_inBatch) {
            seen = progress;
            since = now;
        } else if (now - since >= kStallLimit || progress == m_stalledAt) {
            m_stalledAt = progress;
            giveUpQueued(lock);
            return;
        }
    }
}

void LogWriter::waitForEvents(std::unique_lock<std::mutex>& lock, std::uint64_t sequence) {
    waitWhileWriting(lock, [this, sequence] { return m_handled >= sequence || m_stopped; });
}

void LogWriter::giveUpQueued(std::unique_lock<std::mutex>& lock) {
    // What the writer has in hand may still be written once the destination takes it; everything after it is not.
    const std::uint64_t from = std::max(m_givenUpThrough.load(std::memory_order_relaxed),
                                        m_inBatch ? m_writing.load(std::memory_order_relaxed) : m_handled);
    const std::uint64_t lost = m_queued - std::min(from, m_queued);
    // Still in the batch, so still inside the appender, which the configuration keeps alive until the batch ends.
    const log4cxx::Appender* const stuckIn = m_inBatch ? appenderInHand() : nullptr;
    const std::string where = lost > 0 && stuckIn != nullptr ? nameOf(*stuckIn) : std::string();
    m_givenUpThrough = m_queued;
    m_handled = m_queued;
    std::vector<Entry> givenUp;
    givenUp.swap(m_queue);
    m_queue.reserve(m_capacity);
    m_sync->progress.notify_all();
    lock.unlock();
    if (lost > 0 && stuckIn != nullptr) {
        linesLost(stuckIn, where, lost, "has taken nothing for 10 seconds");
    } else if (lost > 0) {
        std::fprintf(stderr,
                     "KvTraderApi: the log has been stuck for 10 seconds outside any appender, and %llu lines "
                     "were lost\n",
                     static_cast<unsigned long long>(lost));
    }
    givenUp.clear();
    lock.lock();
}

void LogWriter::start() {
    std::thread([this] {
        thisThread.onWriterThread = true;
        m_writerThread = ::gettid();
        run();
    }).detach();
    m_running = true;
}

void LogWriter::run() {
    log4cxx::helpers::Pool pool;
    std::vector<Entry> batch;
    batch.reserve(m_capacity);
    std::unique_lock lock(m_sync->mutex);
    for (;;) {
        const auto hasWork = [this] { return (!m_queue.empty() || !m_changes.empty()) && !m_stopped; };
        if (!m_sync->wake.wait_for(lock, kNap, hasWork)) {
            m_asleep = true;
            m_sync->wake.wait(lock, hasWork);
            m_asleep = false;
        }
        // A batch ends where a change is due, which runs once the events before it are out.
        std::size_t taken = m_queue.size();
        if (!m_changes.empty()) {
            const std::uint64_t before = m_changes.front().after - std::min(m_handled, m_changes.front().after);
            if (before == 0) {
                runChange(lock);
                continue;
            }
            taken = std::min<std::size_t>(taken, before);
        }
        if (taken == m_queue.size()) {
            batch.swap(m_queue);
        } else {
            const auto end = m_queue.begin() + static_cast<std::ptrdiff_t>(taken);
            batch.assign(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(end));
            m_queue.erase(m_queue.begin(), end);
        }
        const std::uint64_t batchEnd = m_queued - m_queue.size();
        m_inBatch = true;
        m_progress.fetch_add(1, std::memory_order_relaxed);
        if (m_waitingForRoom > 0) {
            m_sync->progress.notify_all();
        }
        lock.unlock();
        writeOut(batch, batchEnd, pool);
        lock.lock();

        m_handled = std::max(m_handled, batchEnd);
        if (m_written.empty()) {
            m_written.swap(batch);
        } else {
            lock.unlock();
            batch.clear();
            lock.lock();
        }
        m_inBatch = false;
        if (m_waitingForRoom > 0 || m_waitingForWrites > 0 || m_forking) {
            m_sync->progress.notify_all();
        }
    }
}

void LogWriter::writeOut(std::vector<Entry>& batch, std::uint64_t batchEnd, log4cxx::helpers::Pool& pool) {
    const LogGuard guard;
    if (!guard) {
        // log4cxx is being torn down for the exit: its events may no longer be written or destroyed.
        std::move(batch.begin(), batch.end(), std::back_inserter(m_abandoned));
        batch.clear();
        return;
    }
    beginBatch();
    std::uint64_t sequence = batchEnd - batch.size();
    for (const Entry& entry : batch) {
        if (++sequence <= m_givenUpThrough.load(std::memory_order_relaxed)) {
            break;
        }
        m_writing.store(sequence, std::memory_order_relaxed);
        appendEverywhere(*entry.logger, entry.event, pool);
        m_progress.fetch_add(1, std::memory_order_relaxed);
    }

    // Appending makes statics of log4cxx that the first writes did not; they must outlive the last flush.
    static std::once_flag firstBatch;
    std::call_once(firstBatch, LogGuard::closeAtExit);
}

bool LogWriter::holdWhile(std::function<void()> change) {
    return awaitChange(queueChange(std::move(change)));
}

std::uint64_t LogWriter::queueChange(std::function<void()> change) {
    if (thisThread.onWriterThread) {
        change();
        return 0;
    }
    const std::lock_guard lock(m_sync->mutex);
    if (m_stopped) {
        return 0;
    }
    if (!m_running) {
        start();
    }
    m_changes.push_back({m_queued, std::move(change)});
    m_sync->wake.notify_one();
    return ++m_changesQueued;
}

bool LogWriter::awaitChange(std::uint64_t change) {
    if (change == 0) {
        return thisThread.onWriterThread; // run at once, or not at all since the writer has stopped
    }
    std::unique_lock lock(m_sync->mutex);
    ++m_waitingForWrites;
    waitWhileWriting(lock, [this, change] { return m_changesRun >= change || m_stopped; });
    --m_waitingForWrites;
    return m_changesRun >= change;
}

std::size_t LogWriter::changesPending() const {
    const std::lock_guard lock(m_sync->mutex);
    return m_changes.size();
}

void LogWriter::runChange(std::unique_lock<std::mutex>& lock) {
    Change change = std::move(m_changes.front());
    m_changes.pop_front();
    // Counted as a batch: a fork waits for it, a caller waits for it while it gets somewhere, and the exit waits too.
    m_inBatch = true;
    m_progress.fetch_add(1, std::memory_order_relaxed);
    lock.unlock();
    if (const LogGuard guard; guard) {
        try {
            change.run();
        } catch (...) {
            // A change reports its own failures; this one must not end the writer.
        }
    }
    change.run = nullptr;
    lock.lock();
    ++m_changesRun;
    m_inBatch = false;
    m_sync->progress.notify_all();
}

void LogWriter::prepareFork() {
    if (thisThread.onWriterThread) {
        // An appender forks, as a rolling file that compresses its old parts does: the child runs a program at
        // once, and the writer is this very thread, in the middle of a batch. Nothing may wait for it.
        return;
    }
    std::unique_lock lock(m_sync->mutex);
    m_forking = true;
    if (m_running) {
        m_sync->wake.notify_one();
        ++m_waitingForWrites;
        waitForForkPoint(lock);
        --m_waitingForWrites;
    }
    if (m_running && !m_inBatch) {
        holdAppendersForFork();
    }
    // Held through the fork, so that the thread cannot begin another batch.
    lock.release();
}

void LogWriter::waitForForkPoint(std::unique_lock<std::mutex>& lock) {
    // Unlike the other waits this one gives nothing up: a writer that gets nowhere is left where it is, the parent
    // keeps its queue, and a child forked while the writer is inside an appender writes nothing.
    const auto done = [this] { return (m_handled == m_queued && !m_inBatch) || m_stopped; };
    std::uint64_t seen = m_progress.load(std::memory_order_relaxed);
    if (m_inBatch && seen == m_stalledAt) {
        return; // still stuck where a wait before gave up
    }
    Clock::time_point since = Clock::now();
    while (!m_sync->progress.wait_for(lock, kForkCheck, done)) {
        const std::uint64_t progress = m_progress.load(std::memory_order_relaxed);
        const Clock::time_point now = Clock::now();
        if (progress != seen) {
            seen = progress;
            since = now;
        } else if (now - since >= kForkPatience && !isRunnable(m_writerThread) &&
                   m_progress.load(std::memory_order_relaxed) == seen) {
            // Had the thread finished a line just before the look, it may now only be waiting for this lock.
            return;
        }
    }
}

void LogWriter::resumeAfterFork() {
    if (thisThread.onWriterThread) {
        return;
    }
    releaseAppendersAfterFork(false);
    m_forking = false;
    m_sync->progress.notify_all();
    m_sync->mutex.unlock();
}

void LogWriter::startChildAfterFork() {
    if (thisThread.onWriterThread) {
        // The child of an appender's fork, which leaves the writer as it was.
        return;
    }
    // Only the thread that forked lives on here. It has held the old lock since the prepare handler and lets it go,
    // but the old condition variables keep waiters that no longer exist, so they are left behind.
    releaseAppendersAfterFork(true);
    Sync* const parents = m_sync;
    parents->mutex.unlock();
    m_sync = new Sync;
    m_sync->leftBehind = parents;
    // Still inside an appender, the parent's thread may hold a lock of log4cxx that nobody here will release:
    // the child writes nothing, and its exit leaves log4cxx alone.
    m_appenderHeld = m_appenderHeld || m_inBatch;
    m_stopped = m_stopped || m_appenderHeld;
    m_queue.clear();
    m_written.clear();
    m_handled = m_queued;
    m_waitingForRoom = 0;
    m_waitingForWrites = 0;
    m_running = false;
    m_inBatch = false;
    m_asleep = false;
    m_forking = false;
    LogGuard::forgetOtherThreads();
    letGoOfThisThreadsEvents();
    forgetParentsAsyncAppenders();
}

} // namespace utils
