#pragma once

#include "bson/BSONElement.h"

#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <bson/bson.h>

namespace bson {

class BSONObjIterator;

/// An immutable document that either shares the ownership of its bytes or is a view of somebody else's. Copies are
/// cheap and of the same kind. Strings are plain bytes (GBK here), and a name may occur more than once.
class BSONObj {
public:
    /// The length field and the terminator.
    static constexpr int kEmptySize = 5;

    /// The empty object.
    BSONObj() = default;

    /// A view of a document whose stated length is known to lie within memory. Bytes from a peer go through
    /// `bson::validate` instead.
    explicit BSONObj(const char* data) : m_data(data) {}

    const char* objdata() const { return m_data; }
    int objsize() const { return load<std::int32_t>(m_data); }
    std::string_view bytes() const { return {m_data, static_cast<std::size_t>(objsize())}; }
    bool isEmpty() const { return objsize() <= kEmptySize; }

    bool isOwned() const { return m_owner != nullptr || m_data == kEmptyBytes; }
    /// An object that keeps its bytes alive: this one if it does so already, else a copy.
    BSONObj getOwned() const;

    /// The first element of that name, or the absent element.
    BSONElement getField(std::string_view name) const;
    BSONElement operator[](std::string_view name) const { return getField(name); }
    bool hasField(std::string_view name) const { return !getField(name).eoo(); }
    /// Like `getField`, but a name that is not found is read as a path, "account.id".
    BSONElement getFieldDotted(std::string_view path) const;

    /// Counts the elements by walking them.
    int nFields() const;

    BSONObjIterator begin() const;
    static std::default_sentinel_t end() { return {}; }

    /// The whole object on one line, for logs and error messages: `{"id": 7, "tags": ["a"]}`, or `{}`.
    std::string toString() const;

    /// The same elements in the same order, with the same names, types and values.
    friend bool operator==(const BSONObj& a, const BSONObj& b) { return a.bytes() == b.bytes(); }

    BSONObj(const BSONObj&) = default;
    BSONObj& operator=(const BSONObj&) = default;
    /// Moving leaves the empty object behind, not a view of bytes that now belong to another.
    BSONObj(BSONObj&& other) noexcept
        : m_data(std::exchange(other.m_data, kEmptyBytes)), m_owner(std::move(other.m_owner)) {}
    BSONObj& operator=(BSONObj&& other) noexcept {
        m_data = std::exchange(other.m_data, kEmptyBytes);
        m_owner = std::exchange(other.m_owner, nullptr);
        return *this;
    }
    ~BSONObj() = default;

private:
    friend class BSONObjBuilder;

    static constexpr char kEmptyBytes[kEmptySize] = {kEmptySize, 0, 0, 0, 0};

    explicit BSONObj(std::shared_ptr<const char[]> bytes) : m_data(bytes.get()), m_owner(std::move(bytes)) {}

    const char* m_data = kEmptyBytes;
    std::shared_ptr<const char[]> m_owner;
};

using bo = BSONObj;

/// Walks the elements of one object, which must outlive it. libbson checks each element against the object's
/// bounds; one that does not fit throws `assertion::kMalformed`.
///
/// Either call `more` and `next`, or use a range-for over the object.
class BSONObjIterator {
public:
    explicit BSONObjIterator(const BSONObj& object) {
        const int size = object.objsize();
        if (size < BSONObj::kEmptySize || object.objdata()[size - 1] != 0) {
            throwMalformed();
        }
        bson_iter_init_from_data(&m_iter, reinterpret_cast<const std::uint8_t*>(object.objdata()), size);
        ++*this;
    }

    bool more() const { return !m_current.eoo(); }

    /// Takes the element at the iterator; past the end that is the absent element.
    BSONElement next() {
        const BSONElement taken = m_current;
        ++*this;
        return taken;
    }

    /// The element that `next` would take. The reference lasts until the iterator moves.
    const BSONElement& operator*() const { return m_current; }

    BSONObjIterator& operator++() {
        if (m_iter.next_off == m_iter.len - 1) {
            m_current = {};
        } else if (bson_iter_next(&m_iter)) {
            m_current = {reinterpret_cast<const char*>(m_iter.raw) + m_iter.off, m_iter.d1 - m_iter.key - 1};
        } else {
            throwMalformed();
        }
        return *this;
    }

    bool operator==(std::default_sentinel_t) const { return !more(); }

private:
    [[noreturn]] static void throwMalformed();

    bson_iter_t m_iter;
    BSONElement m_current;
};

inline BSONObjIterator BSONObj::begin() const {
    return BSONObjIterator(*this);
}

} // namespace bson
