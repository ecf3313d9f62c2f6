#pragma once

#include <bit>
#include <cstring>

namespace bson {

static_assert(std::endian::native == std::endian::little, "BSON numbers are copied as they lie in memory");

/// Reads a little-endian number from any address, aligned or not.
template <class Number>
Number load(const char* from) {
    Number value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

template <class Number>
void store(char* to, Number value) {
    std::memcpy(to, &value, sizeof value);
}

} // namespace bson
