#pragma once

#include "net/Strand.h"

#include <chrono>
#include <functional>
#include <memory>

namespace net {

/// A one-shot timer, used on its strand only. Once it is cancelled or started anew the earlier handler does not run,
/// even if its time had come already.
class Timer {
public:
    explicit Timer(StrandPtr strand) : m_strand(std::move(strand)) {}

    /// The handler must keep the timer's owner alive.
    void start(std::chrono::seconds delay, std::function<void()> handler);
    void cancel();

private:
    struct Wait;

    StrandPtr m_strand;
    std::weak_ptr<Wait> m_wait; ///< the loop owns it, so a timer's owner may be destroyed on any thread
};

} // namespace net
