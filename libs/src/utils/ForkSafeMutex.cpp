#include "utils/ForkSafeMutex.h"

#include <cstddef>

#include <pthread.h>

namespace utils {
namespace {

/// Every fork-safe mutex of the process, and the fork handlers that hold them. Its own lock is held from the prepare
/// handler until the fork is over, so that the list stays as it is.
class Registry : public Roster<ForkSafeMutex, std::mutex> {
public:
    static Registry& instance() {
        static auto* const registry = new Registry; // never destroyed: a mutex may outlive the statics
        return *registry;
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
        while (!m_members.empty()) {
            m_members[first]->lock();
            std::size_t taken = 0;
            while (taken < m_members.size() && (taken == first || m_members[taken]->try_lock())) {
                ++taken;
            }
            if (taken == m_members.size()) {
                return;
            }
            for (std::size_t i = 0; i < taken; ++i) {
                m_members[i]->unlock();
            }
            if (first >= taken) {
                m_members[first]->unlock();
            }
            first = taken;
        }
    }

    void releaseAll() {
        for (ForkSafeMutex* lock : m_members) {
            lock->unlock();
        }
        m_mutex.unlock();
    }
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
