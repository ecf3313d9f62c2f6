#include "utils/ForkSafeMutex.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

#include <pthread.h>
#include <unistd.h>

namespace utils {
namespace {

std::atomic<std::uint64_t> g_processGeneration = 0;

std::atomic<void (*)(ForkWindow)> g_forkWindowHandler = nullptr;

/// Every fork-safe lock of the process, and the fork handlers that hold them. Its own lock is held from the prepare
/// handler until the fork is over, so that the list stays as it is.
class Registry : public Roster<ForkHeldLock, std::mutex> {
public:
    static Registry& instance() {
        static auto* const registry = new Registry; // never destroyed: a mutex may outlive the statics
        return *registry;
    }

private:
    Registry() {
        // The first of the library's handlers, so that every child handler after it knows it runs in a new process.
        pthread_atfork([] { instance().holdAll(); }, [] { instance().releaseAll(); },
                       [] {
                           g_processGeneration.fetch_add(1, std::memory_order_relaxed);
                           instance().releaseAllInChild();
                       });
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
        for (ForkHeldLock* lock : m_members) {
            lock->unlock();
        }
        m_mutex.unlock();
    }

    void releaseAllInChild() {
        for (ForkHeldLock* lock : m_members) {
            lock->unlockInChild();
        }
        m_mutex.unlock();
    }
};

/// Made as the library loads, so that its fork handlers come before any fork.
[[maybe_unused]] const Registry& registryMadeAtLoad = Registry::instance();

} // namespace

std::uint64_t processGeneration() noexcept {
    return g_processGeneration.load(std::memory_order_relaxed);
}

void setForkWindowHandler(void (*handler)(ForkWindow window)) {
    g_forkWindowHandler.store(handler, std::memory_order_release);
}

void inForkWindow(ForkWindow window) {
    if (const auto handler = g_forkWindowHandler.load(std::memory_order_acquire)) {
        handler(window);
    }
}

void keepForGood(std::shared_ptr<const void> value) {
    static auto* const kept = new std::vector<std::shared_ptr<const void>>; // reachable, for the leak check
    kept->push_back(std::move(value));
}

void atFork(void (*prepare)(), void (*parent)(), void (*child)()) {
    // Handlers registered later prepare earlier and finish later.
    static_cast<void>(Registry::instance());
    pthread_atfork(prepare, parent, child);
}

void ForkHeldLock::enlist() {
    Registry::instance().enlist(*this);
}

void ForkHeldLock::delist() {
    Registry::instance().delist(*this);
}

} // namespace utils
