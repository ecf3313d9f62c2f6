/*
 * Runs one shared `io_context` on several threads, each of which holds its own reference to it, so
 * the loop outlives the pool if a thread has to be detached.
 */
#include "net/ThreadPool.h"

#include "log/pqLog.h"

#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace utils {
namespace {

void runUntilStopped(boost::asio::io_context& loop) {
    const auto work = boost::asio::make_work_guard(loop);
    // An exception leaves `run()` without stopping the loop, so the thread simply enters it again.
    while (!loop.stopped()) {
        try {
            loop.run();
        } catch (const std::exception& error) {
            PQ_LOG(Error, "thread pool handler failed: %s", error.what());
        } catch (...) {
            PQ_LOG(Error, "thread pool handler failed: unknown error");
        }
    }
}

} // namespace

ThreadPool::ThreadPool(int threadCount)
    : m_threadCount(threadCount), m_loop(std::make_shared<boost::asio::io_context>()) {}

ThreadPool::~ThreadPool() {
    m_loop->stop();
    for (std::thread& thread : m_threads) {
        // A handler that destroys its pool runs on one of these threads, and a thread cannot join
        // itself.
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
}

void ThreadPool::start() {
    const std::lock_guard lock(m_startMutex);
    while (std::cmp_less(m_threads.size(), m_threadCount)) {
        m_threads.emplace_back([loop = m_loop] { runUntilStopped(*loop); });
    }
}

} // namespace utils
