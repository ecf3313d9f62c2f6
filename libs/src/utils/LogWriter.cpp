#include "utils/LogWriter.h"

#include "utils/LogGuard.h"
#include "utils/pqLog.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <mutex>
#include <thread>

#include <log4cxx/helpers/pool.h>
#include <log4cxx/logger.h>
#include <pthread.h>

namespace utils {
namespace {

using namespace std::chrono_literals;

/// The lines of a burst of a thousand orders, at INFO; a line rarely holds more than a few hundred bytes.
constexpr std::size_t kCapacity = 4096;

/// How long the thread stays awake for more events. Callers wake a thread that sleeps longer than that, which
/// costs them a system call, so under steady logging nobody has to.
constexpr auto kNap = 10ms;

/// Set on the writer's thread, where waiting for the writer would wait forever.
thread_local bool onWriterThread = false;

LogWriter* libraryWriter = nullptr;

} // namespace

void flushLog() noexcept {
    LogWriter::instance().flush();
}

LogWriter::LogWriter(std::size_t capacity) : m_capacity(capacity) {
    m_queue.reserve(capacity);
}

LogWriter& LogWriter::instance() {
    static const bool created = [] {
        libraryWriter = new LogWriter(kCapacity);
        pthread_atfork([] { libraryWriter->m_mutex.lock(); }, [] { libraryWriter->m_mutex.unlock(); },
                       [] { libraryWriter->forgetParentAfterFork(); });
        return true;
    }();
    static_cast<void>(created);
    return *libraryWriter;
}

void LogWriter::write(const log4cxx::Logger& logger, log4cxx::spi::LoggingEventPtr event, bool wait) {
    if (onWriterThread) {
        log4cxx::helpers::Pool pool;
        logger.callAppenders(event, pool);
        return;
    }
    std::vector<Entry> written; // destroyed once the lock is released
    std::unique_lock lock(m_mutex);
    written.swap(m_written);
    if (!m_running) {
        start();
    }
    if (m_queue.size() >= m_capacity) {
        m_wake.notify_one();
        ++m_waitingForRoom;
        m_progress.wait(lock, [this] { return m_queue.size() < m_capacity || m_stopped; });
        --m_waitingForRoom;
    }
    if (m_stopped) {
        return;
    }
    m_queue.push_back({&logger, std::move(event)});
    const std::uint64_t mine = ++m_queued;
    if (wait) {
        m_wake.notify_one();
        ++m_waitingForWrites;
        m_progress.wait(lock, [this, mine] { return m_writtenCount >= mine || m_stopped; });
        --m_waitingForWrites;
    } else if (m_asleep) {
        m_wake.notify_one();
    }
}

bool LogWriter::flush(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (onWriterThread) {
        return true;
    }
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = m_queued;
    const auto done = [this, target] { return m_writtenCount >= target || m_stopped; };
    if (done()) {
        return true;
    }
    m_wake.notify_one();
    ++m_waitingForWrites;
    const bool flushed = deadline ? m_progress.wait_until(lock, *deadline, done) : (m_progress.wait(lock, done), true);
    --m_waitingForWrites;
    return flushed;
}

int LogWriter::callersWaitingForRoom() const {
    const std::lock_guard lock(m_mutex);
    return m_waitingForRoom;
}

void LogWriter::start() {
    std::thread([this] {
        onWriterThread = true;
        run();
    }).detach();
    m_running = true;
}

void LogWriter::run() {
    log4cxx::helpers::Pool pool;
    std::vector<Entry> batch;
    batch.reserve(m_capacity);
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto hasEvents = [this] { return !m_queue.empty(); };
        if (!m_wake.wait_for(lock, kNap, hasEvents)) {
            m_asleep = true;
            m_wake.wait(lock, hasEvents);
            m_asleep = false;
        }
        batch.swap(m_queue);
        if (m_waitingForRoom > 0) {
            m_progress.notify_all();
        }
        lock.unlock();
        const std::size_t count = batch.size();
        const bool open = writeOut(batch, pool);
        lock.lock();

        m_writtenCount += count;
        if (!open) {
            discard(batch);
            discard(m_queue);
            m_stopped = true;
        } else if (m_written.empty()) {
            m_written.swap(batch);
        } else {
            lock.unlock();
            discard(batch);
            lock.lock();
        }
        if (m_waitingForRoom > 0 || m_waitingForWrites > 0) {
            m_progress.notify_all();
        }
        if (m_stopped) {
            m_wake.wait(lock, [] { return false; });
        }
    }
}

bool LogWriter::writeOut(const std::vector<Entry>& batch, log4cxx::helpers::Pool& pool) {
    const LogGuard guard;
    if (!guard) {
        return false;
    }
    for (const Entry& entry : batch) {
        try {
            entry.logger->callAppenders(entry.event, pool);
        } catch (const std::exception&) {
            // A line that cannot be written must not hold up the others.
        }
    }

    // Appending makes statics of log4cxx that the first writes did not; they must outlive the last flush.
    static std::once_flag firstBatch;
    std::call_once(firstBatch, LogGuard::closeAtExit);
    return true;
}

void LogWriter::discard(std::vector<Entry>& events) {
    if (const LogGuard guard; !guard) {
        // Events of log4cxx may no longer be destroyed: keep them as they are.
        std::move(events.begin(), events.end(), std::back_inserter(m_abandoned));
    }
    events.clear();
}

void LogWriter::forgetParentAfterFork() {
    // Only the thread that forked lives on here. The parent writes the events it had queued.
    m_queue.clear();
    m_writtenCount = m_queued;
    m_written.clear();
    m_waitingForRoom = 0;
    m_waitingForWrites = 0;
    m_running = false;
    m_asleep = false;
    m_mutex.unlock();
}

} // namespace utils
