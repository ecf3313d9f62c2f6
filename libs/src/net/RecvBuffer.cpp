#include "net/RecvBuffer.h"

#include "utils/pqLog.h"

namespace net {

RecvBuffer::RecvBuffer() {
    m_bytes.reserve(kInitialCapacity);
}

void RecvBuffer::append(std::string_view bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

bool RecvBuffer::unpack(PackageHeader& header, std::string_view& body, bool* dropped) {
    const std::string_view unread(m_bytes.data() + m_readPosition, m_bytes.size() - m_readPosition);
    if (unread.size() >= kPackageHeaderSize) {
        PackageHeader next;
        decodePackageHeader(unread.data(), 0, next);
        if (next.totalLength < kPackageHeaderSize || next.totalLength > kMaxPackageSize) {
            PQ_LOG(Error, "package length is not normal %d", static_cast<int>(next.totalLength));
            if (dropped != nullptr) {
                *dropped = true;
            }
            m_readPosition = m_bytes.size();
        } else if (unread.size() >= next.totalLength) {
            header = next;
            body = unread.substr(kPackageHeaderSize, next.totalLength - kPackageHeaderSize);
            m_readPosition += next.totalLength;
            return true;
        }
    }
    compact();
    return false;
}

void RecvBuffer::compact() {
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_readPosition));
    m_readPosition = 0;
}

} // namespace net
