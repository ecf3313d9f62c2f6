/*
 * Gathers stream bytes in one vector and cuts them into packages by the length in each header.
 * `m_readPosition` divides what was handed out from what is unread: `unpack` only advances it
 * while whole packages come, and erases the consumed part once none is left whole. Bodies are
 * views into the vector, so erasing or appending ends their life.
 */
#include "net/RecvBuffer.h"

#include "log/pqLog.h"
#include "net/BigEndian.h"

#include <cstdint>
#include <limits>

namespace net {
namespace {

bool isPossibleLength(std::uint32_t length) {
    return length >= kPackageHeaderSize && length <= kMaxPackageSize;
}

} // namespace

RecvBuffer::RecvBuffer() {
    m_bytes.reserve(kInitialCapacity);
}

void RecvBuffer::append(std::string_view bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

RecvBuffer::Cut RecvBuffer::cut(std::string_view& unread, PackageHeader& header, std::string_view& body) {
    if (unread.size() < kPackageHeaderSize) {
        return Cut::Incomplete;
    }
    // Decoded into a local, so the caller's header changes only when the whole package is there.
    PackageHeader next;
    decodePackageHeader(unread.data(), 0, next);
    if (!isPossibleLength(next.totalLength)) {
        return Cut::Impossible;
    }
    if (unread.size() < next.totalLength) {
        return Cut::Incomplete;
    }
    header = next;
    // The length counts the header too; the check above keeps this subtraction from wrapping below
    // zero.
    body = unread.substr(kPackageHeaderSize, next.totalLength - kPackageHeaderSize);
    unread.remove_prefix(next.totalLength);
    return Cut::Whole;
}

bool RecvBuffer::unpack(PackageHeader& header, std::string_view& body, bool* dropped) {
    std::string_view unread(m_bytes.data() + m_readPosition, m_bytes.size() - m_readPosition);
    const Cut found = cut(unread, header, body);
    if (found == Cut::Whole) {
        // `unread` is the tail of the vector: with 100 bytes held and 30 left unread, the position
        // becomes 70.
        m_readPosition = m_bytes.size() - unread.size();
        return true;
    }
    if (found == Cut::Impossible) {
        PQ_LOG(Error, "package length is not normal %d", static_cast<int>(loadBigEndian<std::uint32_t>(unread.data())));
        if (dropped != nullptr) {
            *dropped = true;
        }
        m_readPosition = m_bytes.size();
    }
    compact();
    return false;
}

void RecvBuffer::compact() {
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_readPosition));
    m_readPosition = 0;
}

std::size_t RecvBuffer::missing() const {
    const std::size_t held = m_bytes.size() - m_readPosition;
    if (held < kPackageHeaderSize) {
        return kPackageHeaderSize - held;
    }
    const auto length = loadBigEndian<std::uint32_t>(&m_bytes[m_readPosition]);
    if (!isPossibleLength(length)) {
        return std::numeric_limits<std::size_t>::max(); // everything that comes is dropped with it
    }
    // A length of 500 with 120 bytes held, header included, gives 380.
    return length > held ? length - held : 0;
}

} // namespace net
