#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace utils {

/// Which process this is: a number that changes in the child of every fork, so that code which runs in one process
/// and goes on in another, such as a callback that forked, can tell. Any thread.
std::uint64_t processGeneration() noexcept;

/// Keeps `value` as it is until the process ends, neither used nor destroyed: for what a forked child has of its
/// parent, whose threads, locks and sockets are not the child's. Only in a fork's child handler, where no other thread
/// runs yet.
void keepForGood(std::shared_ptr<const void> value);

template <class T>
void keepForGood(T value) {
    keepForGood(std::shared_ptr<const void>(std::make_shared<T>(std::move(value))));
}

/// What the fork handlers take before a fork, so that the child finds it free.
class ForkHeldLock {
public:
    virtual void lock() = 0;
    virtual bool try_lock() = 0;
    virtual void unlock() = 0;
    /// In the child, where the forking thread took it: a lock that knows its owner does not know the child's thread.
    virtual void unlockInChild() { unlock(); }

protected:
    ForkHeldLock() = default;
    ~ForkHeldLock() = default;
    /// Made known to the fork handlers, and forgotten by them: only once the lock is whole, and while it still is.
    void enlist();
    void delist();
};

/// A mutex that a fork never leaves taken in the child. A thread that held it when the process was copied is not in
/// the child, so the fork's prepare handler takes every such mutex first, and parent and child let go of them after.
/// Hence it is only for locks that are held for a moment, neither while waiting for anything nor while calling out: a
/// fork waits for every holder. Locks of this kind may nest in any order, but none may be held while one is made or
/// destroyed. Any thread.
template <class Mutex>
class BasicForkSafeMutex : public ForkHeldLock {
public:
    BasicForkSafeMutex() { enlist(); }
    ~BasicForkSafeMutex() { delist(); }
    BasicForkSafeMutex(const BasicForkSafeMutex&) = delete;
    BasicForkSafeMutex& operator=(const BasicForkSafeMutex&) = delete;

    void lock() final { m_mutex.lock(); }
    bool try_lock() final { return m_mutex.try_lock(); }
    void unlock() final { m_mutex.unlock(); }

protected:
    Mutex m_mutex;
};

using ForkSafeMutex = BasicForkSafeMutex<std::mutex>;

/// The same for a mutex that readers share. A fork takes it as a writer.
class ForkSafeSharedMutex final : public BasicForkSafeMutex<std::shared_mutex> {
public:
    /// The child's thread is not the writer that took it, so it is made anew: nobody else is there to hold it.
    void unlockInChild() override { new (&m_mutex) std::shared_mutex; }

    void lock_shared() { m_mutex.lock_shared(); }
    bool try_lock_shared() { return m_mutex.try_lock_shared(); }
    void unlock_shared() { m_mutex.unlock_shared(); }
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

/// The steps that a fork must never catch halfway: each holds a lock that a fork waits for, or is once-only work that
/// the library does as it loads so that no start meets it, or is made so that a fork may catch it halfway. Each step
/// calls `inForkWindow` from inside, where a test can hold the calling thread while another one forks.
enum class ForkWindow {
    ExitHandler,  ///< a start's installing of its exit handler, under the start lock
    TagTemplate,  ///< matching a client section's "tagTemplate", under the start lock
    TlsContext,   ///< making a TLS context and trusting the authorities, inside OpenSSL (see `InOpenSsl`)
    TlsStep,      ///< a step of a TLS operation of a connection, inside OpenSSL
    OpenSsl,      ///< any other call into OpenSSL
    MachineText,  ///< reading a text of this machine, which holds no lock: a fork must not wait for it
    LogParse,     ///< parsing a log set-up that has been read, under the parse lock
    Registration, ///< registering a group of records, once
    EngineMade,   ///< making the process's engine, once
};

/// What a test runs inside each of those steps, on the thread that is in it, which holds what the step holds; null,
/// the default, runs nothing. Set it while no thread is in such a step.
void setForkWindowHandler(void (*handler)(ForkWindow window));

/// Called from inside each step. Costs a load of a pointer when no handler is set.
void inForkWindow(ForkWindow window);

/// `pthread_atfork` for the library's other fork handlers, which must not run while a thread waits to take one of
/// these mutexes for a moment and then waits for them: their prepare handler runs before the mutexes are taken, and
/// the other two after they are free again. Any of the three may be null.
void atFork(void (*prepare)(), void (*parent)(), void (*child)());

} // namespace utils
