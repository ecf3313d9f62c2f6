#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace support {

/// Holds the first thread that a seam chooses, inside the step where the seam stands, until the test lets it go: the
/// test can then do its work while that thread is halfway through the step.
class HeldThread {
public:
    /// Called at the seam. Holds the calling thread if `chosen` and no thread has been held yet; returns at once
    /// otherwise.
    void holdIf(bool chosen) {
        std::unique_lock lock(m_mutex);
        if (!chosen || std::exchange(m_held, true)) {
            return;
        }
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
    }

    /// Whether a thread is held within `patience`.
    bool awaitHeld(std::chrono::milliseconds patience) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, patience, [this] { return m_held; });
    }

    void release() {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

} // namespace support
