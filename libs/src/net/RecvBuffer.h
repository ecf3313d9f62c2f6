#pragma once

#include "net/PackageHeader.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace net {

/// Cuts a byte stream back into packages. For one thread at a time.
class RecvBuffer {
public:
    RecvBuffer();

    void feed(std::string_view bytes) { append(bytes); }
    void append(std::string_view bytes);

    /// Takes the next whole package off the buffer. The body stays valid until a call returns false or bytes are added.
    /// A length that no package can have is logged, empties the buffer and sets `dropped`.
    bool unpack(PackageHeader& header, std::string_view& body, bool* dropped = nullptr);

    /// Moves the unread bytes to the front.
    void compact();

private:
    static constexpr std::size_t kInitialCapacity = 64 * 1024;

    std::vector<char> m_bytes;
    std::size_t m_readPosition = 0;
};

} // namespace net
