/*
 * Gives each start a wait object of its own, held by its completion handler; the timer keeps only
 * a weak reference, which expires once that handler is gone.
 */
#include "net/Timer.h"

#include "net/NetError.h"
#include "net/StrandExecutor.h"

#include <boost/asio/basic_waitable_timer.hpp>

namespace net {

struct Timer::Wait {
    using Clock = std::chrono::steady_clock;

    Wait(const AsioStrand& strand, std::chrono::seconds delay) : timer(strand, delay) {}

    boost::asio::basic_waitable_timer<Clock, boost::asio::wait_traits<Clock>, AsioStrand> timer;
    bool cancelled = false;
};

void Timer::start(std::chrono::seconds delay, std::function<void()> handler) {
    cancel();
    const auto wait = std::make_shared<Wait>(m_strand->executor().asio, delay);
    m_wait = wait;
    wait->timer.async_wait([handler = std::move(handler), wait](ErrorCode /*error*/) {
        // Cancelling cannot recall a completion that is already queued, so the flag decides and
        // the error code is ignored.
        if (!wait->cancelled) {
            handler();
        }
    });
}

void Timer::cancel() {
    if (const auto wait = m_wait.lock()) {
        wait->cancelled = true;
        wait->timer.cancel();
    }
}

} // namespace net
