#pragma once

#include <mutex>

namespace utils {

/// A mutex that a fork never leaves taken in the child. A thread that held it when the process was copied is not in
/// the child, so the fork's prepare handler takes every such mutex first, and parent and child let go of them after.
/// Hence it is only for locks that are held for a moment, neither while waiting for anything nor while calling out: a
/// fork waits for every holder. Locks of this kind may nest in any order. Any thread.
class ForkSafeMutex {
public:
    ForkSafeMutex();
    ~ForkSafeMutex();
    ForkSafeMutex(const ForkSafeMutex&) = delete;
    ForkSafeMutex& operator=(const ForkSafeMutex&) = delete;

    void lock() { m_mutex.lock(); }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};

} // namespace utils
