#pragma once

#include "net/PackageHeader.h"

#include <algorithm>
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

    /// Hands `dispatch(header, body)` every package that these bytes complete, and keeps the start of the next. A
    /// package that lies whole in `bytes` is read where it lies, so that its body lasts only as long as `bytes` does.
    /// Returns false if a length that no package can have dropped what was buffered, as `unpack` does.
    template <class Dispatch>
    bool take(std::string_view bytes, Dispatch&& dispatch);

private:
    static constexpr std::size_t kInitialCapacity = 64 * 1024;

    enum class Cut { Whole, Incomplete, Impossible };

    /// Looks at the package at the front of `unread`, and takes it off if it is there whole.
    static Cut cut(std::string_view& unread, PackageHeader& header, std::string_view& body);

    /// How many more bytes the first buffered package needs, for its header or for its body.
    std::size_t missing() const;

    std::vector<char> m_bytes;
    std::size_t m_readPosition = 0;
};

template <class Dispatch>
bool RecvBuffer::take(std::string_view bytes, Dispatch&& dispatch) {
    PackageHeader header;
    std::string_view body;
    bool dropped = false;
    try {
        // A package begun by an earlier read is completed first, with no more bytes than it needs, so that whatever
        // follows it can be read in place.
        while (m_bytes.size() > m_readPosition && !bytes.empty()) {
            const std::size_t needed = std::min(missing(), bytes.size());
            append(bytes.substr(0, needed));
            bytes.remove_prefix(needed);
            while (unpack(header, body, &dropped)) {
                dispatch(header, body);
            }
            if (dropped) {
                return false; // and the rest of the bytes with it
            }
        }
        Cut found = Cut::Whole;
        while ((found = cut(bytes, header, body)) == Cut::Whole) {
            dispatch(header, body);
        }
        append(bytes);
        if (found == Cut::Impossible) {
            unpack(header, body, &dropped); // which reports the length and drops it all
        }
    } catch (...) {
        append(bytes); // what follows the package that failed waits for the next read
        throw;
    }
    return !dropped;
}

} // namespace net
