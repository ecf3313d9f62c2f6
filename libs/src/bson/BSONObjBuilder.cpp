/*
 * Writes a BSON document straight into a growing byte buffer: construction reserves room for the
 * length, each append adds type, name and value, and `done` adds the terminator and fills in the
 * length. A nested builder works on the same buffer from its own start offset, so it must be ended
 * before its parent goes on.
 */
#include "bson/BSONObjBuilder.h"

namespace bson {
namespace {

constexpr std::size_t kLengthSize = sizeof(std::int32_t);

} // namespace

BSONObjBuilder::BSONObjBuilder(std::size_t capacity) : m_ownBuffer(capacity), m_buffer(m_ownBuffer), m_start(0) {
    m_buffer.grow(kLengthSize);
}

// The own buffer stays unallocated here. The start is kept as an offset because growing may move
// the bytes.
BSONObjBuilder::BSONObjBuilder(BufBuilder& buffer) : m_ownBuffer(0), m_buffer(buffer), m_start(buffer.len()) {
    m_buffer.grow(kLengthSize);
}

BSONObjBuilder& BSONObjBuilder::append(std::string_view name, std::string_view text) {
    // The stored length counts the closing zero but not itself: "hi" stores 3 and takes 7 bytes.
    char* at = startElement(BSONType::String, name, kLengthSize + text.size() + 1);
    store(at, static_cast<std::int32_t>(text.size() + 1));
    at += kLengthSize;
    at += text.copy(at, text.size());
    *at = '\0';
    return *this;
}

BSONObjBuilder& BSONObjBuilder::append(std::string_view name, const BSONObj& object) {
    return appendDocument(BSONType::Object, name, object);
}

BSONObjBuilder& BSONObjBuilder::appendArray(std::string_view name, const BSONObj& items) {
    return appendDocument(BSONType::Array, name, items);
}

BSONObjBuilder& BSONObjBuilder::appendNull(std::string_view name) {
    startElement(BSONType::Null, name, 0);
    return *this;
}

BufBuilder& BSONObjBuilder::subobjStart(std::string_view name) {
    // No room is asked for the value, since the nested builder's constructor reserves its own
    // length field.
    startElement(BSONType::Object, name, 0);
    return m_buffer;
}

BufBuilder& BSONObjBuilder::subarrayStart(std::string_view name) {
    startElement(BSONType::Array, name, 0);
    return m_buffer;
}

BSONObj BSONObjBuilder::done() {
    // The flag lets `obj` follow `done` without a second terminator.
    if (!m_done) {
        *m_buffer.grow(1) = '\0';
        store(m_buffer.buf() + m_start, static_cast<std::int32_t>(m_buffer.len() - m_start));
        m_done = true;
    }
    return BSONObj(m_buffer.buf() + m_start);
}

BSONObj BSONObjBuilder::obj() {
    const BSONObj view = done();
    // Bytes in a borrowed buffer cannot be released from here, so that case goes through
    // `getOwned`.
    return &m_buffer == &m_ownBuffer ? BSONObj(m_ownBuffer.release()) : view.getOwned();
}

BSONObjBuilder& BSONObjBuilder::appendDocument(BSONType type, std::string_view name, const BSONObj& document) {
    const std::string_view bytes = document.bytes();
    bytes.copy(startElement(type, name, bytes.size()), bytes.size());
    return *this;
}

} // namespace bson
