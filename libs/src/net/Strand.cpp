/*
 * Queued work goes through `schedule`, which posts it to one Asio strand from inside the loop's
 * `admit`, so a stopped loop can refuse it. Callbacks are wrapped in `invoke`, which decides at
 * their turn, not when they are queued, whether they still run. Work that must not be lost travels
 * in an object whose destructor hands it on.
 */
#include "net/Strand.h"

#include "net/Exceptions.h"
#include "net/StrandExecutor.h"

#include <cstdint>
#include <utility>

#include <boost/asio/post.hpp>

namespace net {

Strand::Strand(std::shared_ptr<EventLoop> loop)
    : m_loop(std::move(loop)),
      m_executor(std::make_unique<Executor>(Executor{boost::asio::make_strand(m_loop->context())})) {}

Strand::~Strand() = default;

void Strand::post(std::function<void()> callback) {
    schedule([self = shared_from_this(), callback = std::move(callback)] { self->invoke(callback); });
}

bool Strand::schedule(std::function<void()> work) {
    return m_loop->admit([&] {
        // Captures the bare address, which does not keep the strand alive; `post` and `answer`
        // capture a shared pointer for that.
        boost::asio::post(m_executor->asio, [strand = static_cast<const void*>(this), work = std::move(work)] {
            runLoggingExceptions(strand, "net::Strand::schedule", work);
        });
    });
}

namespace {

/// Work that must run once: if the loop destroys it unrun, or never takes it, it is handed to the end of the stop.
class Debt {
public:
    Debt(std::shared_ptr<EventLoop> loop, std::function<void()> work)
        : m_loop(std::move(loop)), m_ticket(m_loop->nextTicket()), m_work(std::move(work)) {}
    Debt(const Debt&) = delete;
    Debt& operator=(const Debt&) = delete;
    ~Debt() {
        if (m_work) {
            m_loop->afterStop(std::move(m_work), m_ticket);
        }
    }

    // Empties `m_work` before running it, so the destructor finds nothing to hand over even if the
    // work throws.
    void pay() { std::exchange(m_work, nullptr)(); }

private:
    // Declared before the ticket, which is drawn through it.
    const std::shared_ptr<EventLoop> m_loop;
    const std::uint64_t m_ticket; ///< keeps debts in the order they were made
    std::function<void()> m_work;
};

} // namespace

void Strand::owe(std::function<void()> work) {
    auto debt = std::make_shared<Debt>(m_loop, std::move(work));
    schedule([debt = std::move(debt)] { debt->pay(); });
}

void Strand::answer(std::function<void()> callback) {
    owe([self = shared_from_this(), callback = std::move(callback)] { self->invoke(callback); });
}

void Strand::dispatch(std::function<void()> work) {
    if (runningInThisThread()) {
        work();
    } else {
        schedule(std::move(work));
    }
}

void Strand::mute() {
    // Set before the lock is taken: a callback that gets the lock later checks again and sees it.
    m_muted = true;
    if (!m_loop->runningInThisThread()) {
        const std::lock_guard waitForCallback(m_callbackMutex);
    }
}

bool Strand::runningInThisThread() const {
    return m_executor->asio.running_in_this_thread();
}

} // namespace net
