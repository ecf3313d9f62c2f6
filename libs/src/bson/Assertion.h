#pragma once

#include <stdexcept>
#include <string>

namespace bson {

/// The one exception of this layer.
class assertion : public std::runtime_error {
public:
    static constexpr int kOutOfMemory = 10000;
    static constexpr int kExpectedObject = 10065;
    static constexpr int kMalformed = 10334;
    static constexpr int kWrongType = 13111;
    static constexpr int kBufferTooLarge = 13548;

    assertion(int code, const std::string& text) : std::runtime_error(text), m_code(code) {}

    int code() const noexcept { return m_code; }

private:
    int m_code;
};

} // namespace bson
