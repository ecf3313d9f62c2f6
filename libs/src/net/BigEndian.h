#pragma once

#include <concepts>
#include <cstddef>

namespace net {

template <std::unsigned_integral Number>
Number loadBigEndian(const char* from) {
    Number value = 0;
    for (std::size_t i = 0; i < sizeof value; ++i) {
        value = static_cast<Number>(value << 8 | static_cast<unsigned char>(from[i]));
    }
    return value;
}

template <std::unsigned_integral Number>
void storeBigEndian(char* to, Number value) {
    for (std::size_t i = sizeof value; i > 0; --i, value >>= 8) {
        to[i - 1] = static_cast<char>(value);
    }
}

} // namespace net
