#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

namespace utils {

/// A mutex that a fork never leaves taken in the child. A thread that held it when the process was copied is not in
/// the child, so the fork's prepare handler takes every such mutex first, and parent and child let go of them after.
/// Hence it is only for locks that are held for a moment, neither while waiting for anything nor while calling out: a
/// fork waits for every holder. Locks of this kind may nest in any order, but none may be held while one is made or
/// destroyed. Any thread.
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

/// The objects of one kind that are alive, by address, for a fork handler to visit. Any thread.
template <class T, class Mutex>
class Roster {
public:
    void enlist(T& member) {
        const std::lock_guard lock(m_mutex);
        m_members.push_back(&member);
    }

    void delist(T& member) {
        const std::lock_guard lock(m_mutex);
        std::erase(m_members, &member);
    }

protected:
    Mutex m_mutex;
    std::vector<T*> m_members;
};

/// `pthread_atfork` for the library's other fork handlers, which must not run while a thread waits to take one of
/// these mutexes for a moment and then waits for them: their prepare handler runs before the mutexes are taken, and
/// the other two after they are free again.
void atFork(void (*prepare)(), void (*parent)(), void (*child)());

} // namespace utils
