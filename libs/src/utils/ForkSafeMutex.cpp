#include "utils/ForkSafeMutex.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include <pthread.h>

namespace utils {
namespace {

/// Every fork-safe mutex of the process, and the fork handlers that hold them.
class Registry {
public:
    static Registry& instance() {
        static auto* const registry = new Registry; // never destroyed: a mutex may outlive the statics
        return *registry;
    }

    void enlist(ForkSafeMutex& mutex) {
        const std::lock_guard lock(m_mutex);
        m_locks.push_back(&mutex);
    }

    void delist(ForkSafeMutex& mutex) {
        const std::lock_guard lock(m_mutex);
        std::erase(m_locks, &mutex);
    }

private:
    Registry() {
        pthread_atfork([] { instance().holdAll(); }, [] { instance().releaseAll(); }, [] { instance().releaseAll(); });
    }

    /// As `std::lock` does, whatever order the holders nest them in: waits for one, only tries the others, and when
    /// one is taken lets go of all and waits for that one.
    void holdAll() {
        m_mutex.lock();
        std::size_t first = 0;
        while (!m_locks.empty()) {
            m_locks[first]->lock();
            std::size_t taken = 0;
            while (taken < m_locks.size() && (taken == first || m_locks[taken]->try_lock())) {
                ++taken;
            }
            if (taken == m_locks.size()) {
                return;
            }
            for (std::size_t i = 0; i < taken; ++i) {
                m_locks[i]->unlock();
            }
            if (first >= taken) {
                m_locks[first]->unlock();
            }
            first = taken;
        }
    }

    void releaseAll() {
        for (ForkSafeMutex* lock : m_locks) {
            lock->unlock();
        }
        m_mutex.unlock();
    }

    std::mutex m_mutex; ///< held from the prepare handler until the fork is over, so that the list stays as it is
    std::vector<ForkSafeMutex*> m_locks;
};

/// Made as the library loads, so that its fork handlers come before any fork.
[[maybe_unused]] const Registry& registryMadeAtLoad = Registry::instance();

} // namespace

void atFork(void (*prepare)(), void (*parent)(), void (*child)()) {
    // Handlers registered later prepare earlier and finish later.
    static_cast<void>(Registry::instance());
    pthread_atfork(prepare, parent, child);
}

ForkSafeMutex::ForkSafeMutex() {
    Registry::instance().enlist(*this);
}

ForkSafeMutex::~ForkSafeMutex() {
    Registry::instance().delist(*this);
}

} // namespace utils
