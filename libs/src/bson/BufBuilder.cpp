#include "bson/BufBuilder.h"

#include "bson/Assertion.h"

#include <cstdlib>
#include <utility>

namespace bson {
namespace {

/// Spare room behind an append so large that doubling does not cover it.
constexpr std::size_t kLargeAppendSlack = 16 * 1024;

char* checked(void* memory) {
    if (memory == nullptr) {
        throw assertion(assertion::kOutOfMemory, "out of memory BufBuilder");
    }
    return static_cast<char*>(memory);
}

} // namespace

void* TrivialAllocator::Malloc(std::size_t size) {
    return std::malloc(size);
}

void* TrivialAllocator::Realloc(void* data, std::size_t size) {
    return std::realloc(data, size);
}

void TrivialAllocator::Free(void* data) {
    std::free(data);
}

TrivialAllocator& TrivialAllocator::heap() {
    static constinit struct Heap final : TrivialAllocator {
    } allocator;
    return allocator;
}

BufBuilder::BufBuilder(std::size_t capacity, TrivialAllocator& allocator)
    : m_allocator(&allocator), m_capacity(capacity) {
    if (capacity > 0) {
        m_data = checked(allocator.Malloc(capacity));
    }
}

BufBuilder::~BufBuilder() {
    if (m_data != nullptr) {
        m_allocator->Free(m_data);
    }
}

std::shared_ptr<const char[]> BufBuilder::release() {
    m_length = 0;
    m_capacity = 0;
    return {std::exchange(m_data, nullptr), [allocator = m_allocator](char* data) { allocator->Free(data); }};
}

void BufBuilder::reallocate(std::size_t needed) {
    std::size_t capacity = m_capacity == 0 ? kInitialCapacity : 2 * m_capacity;
    if (needed > capacity) {
        capacity = needed + kLargeAppendSlack;
    }
    if (capacity > kMaxCapacity) {
        // The limit is 128 MiB; the text stays as it has always read, since callers and logs may match it.
        throw assertion(assertion::kBufferTooLarge, "BufBuilder grow() > 64MB");
    }
    m_data = checked(m_allocator->Realloc(m_data, capacity));
    m_capacity = capacity;
}

} // namespace bson
