/*
 * Gathers outgoing packages in `m_fill` and hands them over as one batch by swapping it with
 * `m_batch`, so that both areas are reused; a running average of batch sizes decides when to give
 * memory back.
 */
#include "net/SendQueue.h"

#include <algorithm>
#include <bit>
#include <new>

namespace net {
namespace {

constexpr std::size_t kMinCapacity = 64 * 1024;

/// Each batch moves the average by one part in this many.
constexpr std::size_t kAveragedBatches = 50;

} // namespace

bool SendQueue::append(std::string_view package) noexcept {
    const std::size_t needed = m_fill.size() + package.size();
    if (needed > kMaxPending) {
        return false;
    }
    try {
        // Reserved first, so that the insert cannot throw out of this noexcept method; 70,000
        // bytes round up to 131,072.
        m_fill.reserve(std::bit_ceil(std::max(needed, kMinCapacity)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_fill.insert(m_fill.end(), package.begin(), package.end());
    return true;
}

std::string_view SendQueue::takeBatch() {
    m_fill.swap(m_batch);
    m_fill.clear();
    m_averageBatch = m_averageBatch == 0
                         ? m_batch.size()
                         : (m_averageBatch * (kAveragedBatches - 1) + m_batch.size()) / kAveragedBatches;
    shrinkAfterBurst();
    return {m_batch.data(), m_batch.size()};
}

void SendQueue::shrinkAfterBurst() {
    const std::size_t held = m_fill.capacity();
    // Only the empty area can shrink, as the batch is still to be written: an average of 100,000
    // halves 1,048,576 bytes to 524,288.
    if (m_averageBatch > kMinCapacity && m_averageBatch < held / 4) {
        m_fill = std::vector<char>();
        m_fill.reserve(held / 2);
    }
}

} // namespace net
