#include "net/EventLoop.h"

#include "net/Exceptions.h"
#include "utils/ForkSafeMutex.h"

#include <algorithm>
#include <deque>
#include <thread>
#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace net {
namespace {

using OwedWork = std::vector<std::pair<std::uint64_t, std::function<void()>>>;

/// The settling thread: runs the work owed by loops that are torn down, a batch at a time in the order the batches
/// came, and each batch in the order of its tickets. It is made when the first batch comes. Its lock is held only for
/// moments, never while work runs or is destroyed. A forked child has a settler of its own, and keeps its parent's as
/// it is: what that one holds is the parent's to settle, and its lock and condition may have been in use by a thread
/// that did not come along.
class Settler {
public:
    static Settler& instance() { return *current(); }

    /// Gives back what it refuses, once the process exits, for the caller to destroy outside its locks.
    [[nodiscard]] OwedWork add(OwedWork work) {
        const std::lock_guard lock(m_mutex);
        if (m_abandoned) {
            return work;
        }
        m_batches.push_back(std::move(work));
        if (!std::exchange(m_threadStarted, true)) {
            std::thread([this] { run(); }).detach();
        }
        m_changed.notify_all();
        return {};
    }

    bool abandon(std::chrono::milliseconds patience) {
        std::unique_lock lock(m_mutex);
        m_abandoned = true;
        m_changed.notify_all();
        auto dropped = std::exchange(m_batches, {});
        const bool idle =
            std::this_thread::get_id() == m_threadId || m_changed.wait_for(lock, patience, [this] { return !m_busy; });
        lock.unlock();
        dropped.clear();
        return idle;
    }

private:
    static Settler*& current() {
        static Settler* settler = [] {
            utils::atFork(nullptr, nullptr, [] {
                utils::keepForGood(std::shared_ptr<const void>(std::exchange(current(), new Settler)));
            });
            return new Settler; // never destroyed: work may come in while the process exits
        }();
        return settler;
    }

    void run() {
        std::unique_lock lock(m_mutex);
        m_threadId = std::this_thread::get_id();
        while (true) {
            m_changed.wait(lock, [this] { return !m_batches.empty() || m_abandoned; });
            if (m_abandoned) {
                return;
            }
            OwedWork work = std::move(m_batches.front());
            m_batches.pop_front();
            m_busy = true;
            lock.unlock();
            // Handlers are destroyed in no particular order.
            std::ranges::stable_sort(work, {}, &OwedWork::value_type::first);
            for (auto& owed : work) {
                runLoggingExceptions(this, "net::EventLoop::settle", owed.second);
                owed.second = nullptr; // what it holds may owe work in its turn
            }
            work.clear();
            lock.lock();
            m_busy = false;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<OwedWork> m_batches;
    bool m_threadStarted = false;
    std::thread::id m_threadId;
    bool m_busy = false;
    bool m_abandoned = false;
};

/// Made as the library loads, so that no fork finds it half-built.
[[maybe_unused]] const Settler& settlerMadeAtLoad = Settler::instance();

} // namespace

class EventLoop::Context : public boost::asio::io_context {
public:
    /// Handlers own connections, and connections own the loop, so this cannot be left to the destructor.
    void destroyHandlers() { shutdown(); }

private:
    boost::asio::executor_work_guard<executor_type> m_keepRunning{get_executor()};
};

EventLoop::EventLoop() : m_context(std::make_unique<Context>()) {}

EventLoop::~EventLoop() = default;

boost::asio::io_context& EventLoop::context() const {
    return *m_context;
}

void EventLoop::addResident(std::weak_ptr<Resident> resident) {
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_residents, [](const auto& known) { return known.expired(); });
    m_residents.insert(std::move(resident));
}

void EventLoop::run() {
    visit([this] {
        while (!m_context->stopped()) {
            runLoggingExceptions(this, "net::EventLoop::run", [this] { m_context->run(); });
        }
    });
}

void EventLoop::visit(const std::function<void()>& work) {
    if (runningInThisThread()) {
        if (!isStopped()) {
            work();
        }
    } else if (enter()) {
        runLoggingExceptions(this, "net::EventLoop::visit", work);
        leave();
    }
}

void EventLoop::requestStop() {
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopRequested) {
            return;
        }
        m_stopRequested = true;
        // Counts as inside, so that somebody is the last to leave even if no thread ever ran the loop.
        ++m_threadsInside;
    }
    m_context->stop();
    leave();
}

void EventLoop::abandon() {
    std::unique_lock lock(m_mutex);
    m_abandoned = true;
    const auto dropped = std::exchange(m_owedWork, {}); // destroyed unlocked: what it holds may owe work in its turn
    lock.unlock();
    requestStop();
}

void EventLoop::afterStop(std::function<void()> work) {
    afterStop(std::move(work), nextTicket());
}

void EventLoop::afterStop(std::function<void()> work, std::uint64_t ticket) {
    std::unique_lock lock(m_mutex);
    if (m_abandoned) {
        lock.unlock();
        return;
    }
    if (!m_tornDown) {
        m_owedWork.emplace_back(ticket, std::move(work));
        return;
    }
    lock.unlock();
    OwedWork owed;
    owed.emplace_back(ticket, std::move(work));
    static_cast<void>(Settler::instance().add(std::move(owed)));
}

bool EventLoop::abandonOwedWork(std::chrono::milliseconds patience) {
    return Settler::instance().abandon(patience);
}

void EventLoop::holdForFork() {
    m_mutex.lock();
}

void EventLoop::resumeAfterFork() {
    m_mutex.unlock();
}

void EventLoop::leaveBehind() {
    m_stopRequested = true;
    m_threadsInside = 0;
    m_tornDown = true;
    // What the parent owed is the parent's to settle, and is neither run nor destroyed here.
    static auto* const leftBehind = new std::vector<std::pair<std::shared_ptr<EventLoop>, OwedWork>>;
    leftBehind->emplace_back(shared_from_this(), std::exchange(m_owedWork, {}));
    m_mutex.unlock();
}

void EventLoop::stop() {
    requestStop();
    std::unique_lock lock(m_mutex);
    if (runningInThisThread()) {
        // The teardown has to wait for the caller's handler to return; the sockets need not.
        m_changed.wait(lock, [this] { return m_threadsInside == 1; });
        lock.unlock();
        closeResidents();
    } else {
        m_changed.wait(lock, [this] { return m_tornDown; });
    }
}

bool EventLoop::runningInThisThread() const {
    return m_context->get_executor().running_in_this_thread();
}

bool EventLoop::enter() {
    return admit([this] { ++m_threadsInside; });
}

void EventLoop::leave() {
    const auto keepAlive = shared_from_this();
    std::unique_lock lock(m_mutex);
    if (--m_threadsInside == 0 && m_stopRequested) {
        lock.unlock();
        closeResidents();
        m_context->destroyHandlers();
        settleOwedWork();
        lock.lock();
    }
    m_changed.notify_all();
}

void EventLoop::settleOwedWork() {
    // Handed over under the lock, so that work owed later, which goes to the settling thread straight, comes after it.
    std::unique_lock lock(m_mutex);
    m_tornDown = true;
    if (m_owedWork.empty()) {
        return;
    }
    OwedWork refused = Settler::instance().add(std::exchange(m_owedWork, {}));
    lock.unlock();
}

void EventLoop::closeResidents() {
    std::unique_lock lock(m_mutex);
    const auto residents = m_residents;
    lock.unlock();
    for (const auto& weak : residents) {
        if (const auto resident = weak.lock()) {
            resident->onLoopStopped();
        }
    }
}

} // namespace net
