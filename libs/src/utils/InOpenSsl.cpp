#include "utils/InOpenSsl.h"

#include "utils/ForkSafeMutex.h"

#include <atomic>
#include <mutex>

namespace utils {
namespace {

/// Shared by the threads inside OpenSSL, and taken whole by a fork. A fork comes first: once it waits, threads that
/// come wait for it to be over instead of going in, so that it is not kept waiting by threads that keep coming. A
/// thread takes it once, however deep it is inside.
///
/// It is a count and a mutex rather than a reader-writer lock: the child's only thread is not the one that took the
/// lock before the fork, and a mutex, unlike such a lock, may be let go of by it.
class Gate final : public ForkHeldLock {
public:
    static Gate& instance() {
        static auto* const gate = new Gate; // never destroyed: threads may use OpenSSL after the statics are gone
        return *gate;
    }

    void enter() {
        for (;;) {
            m_inside.fetch_add(1);
            if (!m_forking.load()) {
                return;
            }
            leave();
            const std::lock_guard waitForTheFork(m_fork);
        }
    }

    void leave() {
        if (m_inside.fetch_sub(1) == 1 && m_forking.load()) {
            m_inside.notify_all();
        }
    }

    void lock() override {
        m_fork.lock();
        waitTillNobodyIsInside();
    }

    /// Waits for nobody: the fork's handlers then let go of what they hold and wait here first.
    bool try_lock() override {
        if (!m_fork.try_lock()) {
            return false;
        }
        m_forking.store(true);
        if (m_inside.load() == 0) {
            return true;
        }
        unlock();
        return false;
    }

    void unlock() override {
        m_forking.store(false);
        m_fork.unlock();
    }

    /// A thread that was about to go in when the process was copied is not in the child.
    void unlockInChild() override {
        m_inside.store(0);
        unlock();
    }

private:
    Gate() { enlist(); }

    /// Only for work in memory, which nobody inside waits for anything else in.
    void waitTillNobodyIsInside() {
        m_forking.store(true);
        for (int inside = m_inside.load(); inside != 0; inside = m_inside.load()) {
            m_inside.wait(inside);
        }
    }

    std::atomic<int> m_inside = 0;
    std::atomic<bool> m_forking = false;
    std::mutex m_fork; ///< held by a fork
};

/// Made as the library loads, so that its fork handlers come before any fork.
[[maybe_unused]] const Gate& gateMadeAtLoad = Gate::instance();

thread_local int t_depth = 0;

} // namespace

InOpenSsl::InOpenSsl(ForkWindow window) {
    if (t_depth++ == 0) {
        Gate::instance().enter();
        inForkWindow(window);
    }
}

InOpenSsl::InOpenSsl() : InOpenSsl(ForkWindow::OpenSsl) {}

InOpenSsl::~InOpenSsl() {
    if (--t_depth == 0) {
        Gate::instance().leave();
    }
}

OutOfOpenSsl::OutOfOpenSsl() : m_depth(t_depth) {
    if (m_depth > 0) {
        t_depth = 0;
        Gate::instance().leave();
    }
}

OutOfOpenSsl::~OutOfOpenSsl() {
    if (m_depth > 0) {
        Gate::instance().enter();
        t_depth = m_depth;
    }
}

} // namespace utils
