#include "net/Strand.h"

#include "net/Exceptions.h"
#include "net/StrandExecutor.h"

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
        boost::asio::post(m_executor->asio, [strand = static_cast<const void*>(this), work = std::move(work)] {
            runLoggingExceptions(strand, "net::Strand::schedule", work);
        });
    });
}

void Strand::dispatch(std::function<void()> work) {
    if (runningInThisThread()) {
        work();
    } else {
        schedule(std::move(work));
    }
}

void Strand::mute() {
    m_muted = true;
    if (!m_loop->runningInThisThread()) {
        const std::lock_guard waitForCallback(m_callbackMutex);
    }
}

bool Strand::runningInThisThread() const {
    return m_executor->asio.running_in_this_thread();
}

} // namespace net
