#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace net::test {

/// How long a test waits for something that must happen.
inline constexpr std::chrono::seconds kPatience{20};

/// Takes values from callbacks to the test's thread. Copies share one queue, so a callback may outlive the test's copy.
template <class Value>
class Mailbox {
public:
    void put(Value value) const {
        const std::lock_guard lock(m_state->mutex);
        m_state->values.push_back(std::move(value));
        m_state->arrived.notify_all();
    }

    /// Throws if nothing comes.
    Value take() const {
        std::unique_lock lock(m_state->mutex);
        if (!m_state->arrived.wait_for(lock, kPatience, [this] { return !m_state->values.empty(); })) {
            throw std::runtime_error("nothing arrived in the mailbox");
        }
        Value value = std::move(m_state->values.front());
        m_state->values.pop_front();
        return value;
    }

    bool empty() const {
        const std::lock_guard lock(m_state->mutex);
        return m_state->values.empty();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<Value> values;
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

/// For a state that no event announces. False if it is never reached.
template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace net::test
