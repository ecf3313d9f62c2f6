#include "net/EventLoop.h"

#include "net/Exceptions.h"

#include <algorithm>
#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace net {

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
    runLoggingExceptions(this, "net::EventLoop::afterStop", work);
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
    std::unique_lock lock(m_mutex);
    // Owed work may owe more, and other threads may add theirs meanwhile; the loop counts as torn down only when none
    // is left, so that nothing slips in behind the last round.
    while (!m_owedWork.empty()) {
        auto work = std::exchange(m_owedWork, {});
        lock.unlock();
        // Handlers are destroyed in no particular order.
        std::ranges::stable_sort(work, {}, &decltype(work)::value_type::first);
        for (auto& owed : work) {
            runLoggingExceptions(this, "net::EventLoop::settleOwedWork", owed.second);
            owed.second = nullptr; // what it holds may owe work in its turn, which takes the lock
        }
        lock.lock();
    }
    m_tornDown = true;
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
