#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace boost::asio {
class io_context;
} // namespace boost::asio

namespace utils {

/// An event loop with a fixed number of threads. Handlers posted to it run in parallel; an exception that
/// escapes one is logged and goes no further.
class ThreadPool : public std::enable_shared_from_this<ThreadPool> {
public:
    /// Starts no thread yet.
    explicit ThreadPool(int threadCount);

    /// Waits for the handlers that are running and drops the rest. A handler may destroy its own pool.
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    /// Creates the threads. Later calls do nothing.
    void start();

    boost::asio::io_context& getIoService() { return *m_loop; }

private:
    const int m_threadCount;
    const std::shared_ptr<boost::asio::io_context> m_loop; ///< Shared with the threads.
    std::mutex m_startMutex;
    std::vector<std::thread> m_threads;
};

using ThreadPoolPtr = std::shared_ptr<ThreadPool>;

} // namespace utils
