#include "utils/InOpenSsl.h"

#include "utils/ForkSafeMutex.h"

#include <pthread.h>

namespace utils {
namespace {

/// Shared by the threads inside OpenSSL, and taken whole by a fork. Writers come first, so that a fork is not kept
/// waiting by threads that keep coming in; a thread takes it once, however deep it is inside.
class Gate final : public ForkHeldLock {
public:
    static Gate& instance() {
        static auto* const gate = new Gate; // never destroyed: threads may use OpenSSL after the statics are gone
        return *gate;
    }

    void enter() { pthread_rwlock_rdlock(&m_lock); }
    void leave() { pthread_rwlock_unlock(&m_lock); }

    void lock() override { pthread_rwlock_wrlock(&m_lock); }
    bool try_lock() override { return pthread_rwlock_trywrlock(&m_lock) == 0; }
    void unlock() override { pthread_rwlock_unlock(&m_lock); }
    /// The child's thread is not the writer that took it, and nobody else is there to hold it.
    void unlockInChild() override { initialise(); }

private:
    Gate() {
        initialise();
        enlist();
    }

    void initialise() {
        pthread_rwlockattr_t attributes;
        pthread_rwlockattr_init(&attributes);
        pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&m_lock, &attributes);
        pthread_rwlockattr_destroy(&attributes);
    }

    pthread_rwlock_t m_lock;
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
