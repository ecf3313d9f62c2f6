#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace net {

/// The bytes waiting to be written. Packages gather in one area while the other is being written, and then the two
/// swap, so all that was queued during a write goes out in the next. The caller does the locking.
class SendQueue {
public:
    static constexpr std::size_t kMaxPending = 64 * 1024 * 1024;

    /// Refuses a package that would take the queue past `kMaxPending`, or for which there is no memory.
    bool append(std::string_view package) noexcept;

    /// Takes everything that is waiting. The bytes stay valid until the next call.
    std::string_view takeBatch();

    /// Drops what is waiting; the last batch stays valid.
    void clear() { m_fill.clear(); }

    bool empty() const { return m_fill.empty(); }

    /// How many bytes can wait before the queue has to allocate.
    std::size_t capacity() const { return m_fill.capacity(); }

private:
    void shrinkAfterBurst();

    std::vector<char> m_fill;
    std::vector<char> m_batch;
    std::size_t m_averageBatch = 0;
};

} // namespace net
