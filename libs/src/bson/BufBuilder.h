#pragma once

#include <cstddef>
#include <memory>

namespace bson {

/// Where a `BufBuilder` gets its memory. This base uses the C heap; the network layer substitutes a package buffer.
class TrivialAllocator {
public:
    virtual void* Malloc(std::size_t size);
    virtual void* Realloc(void* data, std::size_t size);
    virtual void Free(void* data);

    /// The shared instance of this base. It has no state and outlives every builder.
    static TrivialAllocator& heap();

protected:
    ~TrivialAllocator() = default;
};

/// A byte buffer that grows at its end. Growing may move the bytes, so keep offsets, not pointers.
class BufBuilder {
public:
    static constexpr std::size_t kInitialCapacity = 512;
    static constexpr std::size_t kMaxCapacity = 128 * 1024 * 1024;

    /// The allocator must outlive the builder. Throws `assertion::kOutOfMemory` when it has no memory to give.
    explicit BufBuilder(std::size_t capacity = kInitialCapacity,
                        TrivialAllocator& allocator = TrivialAllocator::heap());
    ~BufBuilder();

    BufBuilder(const BufBuilder&) = delete;
    BufBuilder& operator=(const BufBuilder&) = delete;

    char* buf() { return m_data; }
    std::size_t len() const { return m_length; }
    std::size_t capacity() const { return m_capacity; }

    /// Adds `count` bytes for the caller to fill. Throws `assertion::kBufferTooLarge`, and stays as it was, when that
    /// would take more than `kMaxCapacity`.
    char* grow(std::size_t count) {
        if (count > m_capacity - m_length) {
            reallocate(m_length + count);
        }
        char* const added = m_data + m_length;
        m_length += count;
        return added;
    }

    /// Hands the bytes over, to be freed through the allocator, and leaves the builder empty.
    std::shared_ptr<const char[]> release();

private:
    void reallocate(std::size_t needed);

    TrivialAllocator* m_allocator;
    char* m_data = nullptr;
    std::size_t m_length = 0;
    std::size_t m_capacity;
};

} // namespace bson
