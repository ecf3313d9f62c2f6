#include "log/LogFork.h"

#include "log/LogAppenders.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <apr_allocator.h>
#include <apr_pools.h>
#include <apr_thread_mutex.h>
#include <log4cxx/asyncappender.h>
#include <log4cxx/fileappender.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/helpers/writer.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/private/appenderskeleton_priv.h>
#include <log4cxx/spi/loggerrepository.h>

namespace utils {
namespace {

using namespace std::chrono_literals;

std::atomic<bool> asyncAppendersOfAParent{false};

/// Every logger of the process, the root included.
log4cxx::LoggerList allLoggers() {
    const log4cxx::spi::LoggerRepositoryPtr repository = log4cxx::LogManager::getLoggerRepository();
    log4cxx::LoggerList loggers = repository->getCurrentLoggers();
    loggers.push_back(repository->getRootLogger());
    return loggers;
}

/// The appenders behind an asynchronous appender, as they were at a fork. A forked child must not ask the appender
/// itself, whose lock its thread may have held then.
struct AppendersBehind {
    const log4cxx::Appender* async;
    log4cxx::AppenderList appenders;
};

std::vector<AppendersBehind>& behindAsyncAppendersAtTheFork() {
    static auto* const behind = new std::vector<AppendersBehind>;
    return *behind;
}

/// The appenders that write: those of every logger and those behind its asynchronous appenders, but not these,
/// whose appenders it notes for a child.
std::vector<log4cxx::AppenderPtr> writingAppenders() {
    std::vector<log4cxx::AppenderPtr> writing;
    for (const log4cxx::LoggerPtr& logger : allLoggers()) {
        for (const log4cxx::AppenderPtr& appender : logger->getAllAppenders()) {
            if (const auto async = log4cxx::cast<log4cxx::AsyncAppender>(appender)) {
                const log4cxx::AppenderList behind = async->getAllAppenders();
                writing.insert(writing.end(), behind.begin(), behind.end());
                behindAsyncAppendersAtTheFork().push_back({appender.get(), behind});
            } else {
                writing.push_back(appender);
            }
        }
    }
    return writing;
}

/// The appenders behind an asynchronous appender: as they were at the fork, for one of the parent's.
log4cxx::AppenderList appendersBehind(const log4cxx::AppenderPtr& appender) {
    for (const AppendersBehind& noted : behindAsyncAppendersAtTheFork()) {
        if (noted.async == appender.get()) {
            return noted.appenders;
        }
    }
    return log4cxx::cast<log4cxx::AsyncAppender>(appender)->getAllAppenders();
}

/// How long a fork waits for a thread that is inside an appender, and how often it looks.
constexpr auto kForkLockPatience = 250ms;
constexpr auto kForkLockRetry = 100us;

struct HeldAppender {
    log4cxx::AppenderPtr appender;
    std::recursive_mutex* lock;
};

/// Whether the fork holds the allocator's lock.
bool poolsHeld = false;

std::vector<HeldAppender>& heldThroughTheFork() {
    static auto* const held = new std::vector<HeldAppender>;
    return *held;
}

/// The lock of the allocator behind every pool that log4cxx makes, which an asynchronous appender's thread takes for a
/// moment at each line; null without one.
apr_thread_mutex_t* poolAllocatorLock() {
    static apr_thread_mutex_t* const lock = [] {
        log4cxx::helpers::Pool pool;
        apr_pool_t* top = pool.getAPRPool();
        while (apr_pool_t* const parent = apr_pool_parent_get(top)) {
            top = parent;
        }
        apr_allocator_t* const allocator = apr_pool_allocator_get(top);
        return allocator != nullptr ? apr_allocator_mutex_get(allocator) : nullptr;
    }();
    return lock;
}

/// The lock that log4cxx holds while an appender appends, which is not otherwise in reach.
struct AppenderLock : log4cxx::AppenderSkeleton {
    static std::recursive_mutex& of(log4cxx::AppenderSkeleton& appender) {
        return (appender.*&AppenderLock::m_priv)->mutex;
    }
};

} // namespace

namespace {

/// Takes the locks, and writes out what buffered files hold.
void holdWritingAppenders() noexcept {
    std::vector<HeldAppender>& held = heldThroughTheFork();
    const auto deadline = std::chrono::steady_clock::now() + kForkLockPatience;
    log4cxx::helpers::Pool pool;
    try {
        for (const log4cxx::AppenderPtr& appender : writingAppenders()) {
            auto* const skeleton = dynamic_cast<log4cxx::AppenderSkeleton*>(unguarded(appender).get());
            if (skeleton == nullptr) {
                continue;
            }
            std::recursive_mutex& lock = AppenderLock::of(*skeleton);
            bool locked = lock.try_lock();
            while (!locked && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(kForkLockRetry);
                locked = lock.try_lock();
            }
            if (!locked) {
                continue; // a thread stuck in the middle of a line, as on a file that takes nothing
            }
            held.push_back({appender, &lock});
            if (const auto file = log4cxx::cast<log4cxx::FileAppender>(appender); file && file->getBufferedIO()) {
                try {
                    if (const log4cxx::helpers::WriterPtr writer = file->getWriter()) {
                        writer->flush(pool);
                    }
                } catch (const std::exception&) {
                    // A file that fails now fails the next line as well, where the appender reports it.
                }
            }
        }
    } catch (const std::exception&) {
        // The appenders not reached are left as they are.
    }
}

} // namespace

void holdAppendersForFork() noexcept {
    holdWritingAppenders();
    if (apr_thread_mutex_t* const lock = poolAllocatorLock()) {
        apr_thread_mutex_lock(lock); // held for a moment only, by a thread that waits for nothing meanwhile
        poolsHeld = true;
    }
}

void releaseAppendersAfterFork(bool inChild) noexcept {
    std::vector<HeldAppender>& held = heldThroughTheFork();
    for (const HeldAppender& appender : held) {
        if (inChild) {
            // Taken by this thread under the parent's id, which a recursive lock no longer recognises here.
            new (appender.lock) std::recursive_mutex;
        } else {
            appender.lock->unlock();
        }
    }
    held.clear();
    if (!inChild) {
        behindAsyncAppendersAtTheFork().clear();
    }
    if (poolsHeld) {
        apr_thread_mutex_unlock(poolAllocatorLock()); // a plain lock, which any thread may let go
        poolsHeld = false;
    }
}

void forgetParentsAsyncAppenders() noexcept {
    asyncAppendersOfAParent = true;
}

void adoptParentsAppenders() noexcept {
    if (!asyncAppendersOfAParent.exchange(false)) {
        return;
    }
    try {
        static auto* const leftBehind = new std::vector<log4cxx::AppenderPtr>;
        for (const log4cxx::LoggerPtr& logger : allLoggers()) {
            for (bool replaced = true; replaced;) {
                replaced = false;
                for (const log4cxx::AppenderPtr& appender : logger->getAllAppenders()) {
                    if (!appender->instanceof (log4cxx::AsyncAppender::getStaticClass())) {
                        continue;
                    }
                    leftBehind->push_back(appender);
                    logger->removeAppender(appender);
                    for (const log4cxx::AppenderPtr& behind : appendersBehind(appender)) {
                        logger->addAppender(behind);
                    }
                    replaced = true;
                }
            }
        }
    } catch (const std::exception&) {
        // What could not be replaced stays as it was.
    }
    behindAsyncAppendersAtTheFork().clear();
}

} // namespace utils
