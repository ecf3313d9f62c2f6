#pragma once

#include "bench/Figures.h"

#include <atomic>
#include <stdexcept>

namespace bench {

/// Counts a client's answers on its network thread, for the measuring thread to spin on: sleeping would add the
/// scheduler's time to every figure.
class Answers {
public:
    void add() {
        m_lastAt = Clock::now();
        m_count.fetch_add(1, std::memory_order_release);
    }

    long count() const { return m_count.load(std::memory_order_acquire); }

    void waitFor(long wanted) const {
        const Clock::time_point deadline = Clock::now() + std::chrono::minutes(1);
        while (count() < wanted) {
            if (Clock::now() > deadline) {
                throw std::runtime_error("an answer never came");
            }
        }
    }

    /// From the start of `request` to the one answer it brings, in microseconds.
    double timeOne(auto request) const {
        const long wanted = count() + 1;
        const Clock::time_point start = Clock::now();
        request();
        waitFor(wanted);
        return microseconds(m_lastAt - start);
    }

    /// Makes that many requests, with at most `inFlight` unanswered, and gives their number a second.
    double rate(int requests, int inFlight, auto request) const {
        const long before = count();
        const Clock::time_point start = Clock::now();
        for (int sent = 0; sent < requests; ++sent) {
            waitFor(before + sent + 1 - inFlight);
            request();
        }
        waitFor(before + requests);
        return requests / std::chrono::duration<double>(m_lastAt - start).count();
    }

    /// Has `send` ask for that many answers at once, and gives their number a second.
    double stream(long answers, auto send) const {
        const long wanted = count() + answers;
        const Clock::time_point start = Clock::now();
        send();
        waitFor(wanted);
        return static_cast<double>(answers) / std::chrono::duration<double>(m_lastAt - start).count();
    }

private:
    std::atomic<long> m_count = 0;
    Clock::time_point m_lastAt;
};

} // namespace bench
