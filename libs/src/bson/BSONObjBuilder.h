#pragma once

#include "bson/BSONObj.h"
#include "bson/BufBuilder.h"

#include <array>
#include <charconv>
#include <concepts>
#include <string_view>

namespace bson {

/// The name of an array's element: its index in decimal.
class IndexName {
public:
    explicit IndexName(std::size_t index)
        : m_length(std::to_chars(m_digits.begin(), m_digits.end(), index).ptr - m_digits.data()) {}

    operator std::string_view() const { return {m_digits.data(), m_length}; }

private:
    std::array<char, std::numeric_limits<std::size_t>::digits10 + 1> m_digits;
    std::size_t m_length;
};

/// Writes one document, element by element. Nested objects and arrays are written in place, so nothing may be appended
/// to a builder while one nested in it is open. Names hold no zero byte. After an exception, drop the builder.
class BSONObjBuilder {
public:
    /// A document in a buffer of its own.
    explicit BSONObjBuilder(std::size_t capacity = BufBuilder::kInitialCapacity);

    /// A document at the end of somebody else's buffer. It is not complete before `done`.
    explicit BSONObjBuilder(BufBuilder& buffer);

    BSONObjBuilder& append(std::string_view name, int value) { return appendNumber(BSONType::NumberInt, name, value); }
    BSONObjBuilder& append(std::string_view name, long long value) {
        return appendNumber(BSONType::NumberLong, name, value);
    }
    BSONObjBuilder& append(std::string_view name, double value) {
        return appendNumber(BSONType::NumberDouble, name, value);
    }
    /// A template only so that a `const char*` is taken for text, not for a truth value.
    BSONObjBuilder& append(std::string_view name, std::same_as<bool> auto value) {
        return appendNumber(BSONType::Bool, name, value);
    }
    BSONObjBuilder& append(std::string_view name, std::string_view text);
    BSONObjBuilder& append(std::string_view name, const BSONObj& object);
    /// `items` is a document whose names are "0", "1", ...
    BSONObjBuilder& appendArray(std::string_view name, const BSONObj& items);
    BSONObjBuilder& appendNull(std::string_view name);

    /// A nested object whose elements `fill(BSONObjBuilder&)` appends.
    BSONObjBuilder& appendObject(std::string_view name, std::invocable<BSONObjBuilder&> auto&& fill) {
        return appendNested(subobjStart(name), fill);
    }

    /// An array whose elements `fill(BSONObjBuilder&)` appends, under `IndexName`s.
    BSONObjBuilder& appendArray(std::string_view name, std::invocable<BSONObjBuilder&> auto&& fill) {
        return appendNested(subarrayStart(name), fill);
    }

    /// For a nested object or array that stays open beyond one call: construct a builder on the returned buffer, and
    /// end it with `done`.
    /// @{
    BufBuilder& subobjStart(std::string_view name);
    BufBuilder& subarrayStart(std::string_view name);
    /// @}

    /// Ends the document, if it is still open, and gives a view of it that lasts until the buffer grows or goes.
    BSONObj done();

    /// Ends the document and gives it as an object that owns its bytes. The builder is spent.
    BSONObj obj();

private:
    /// Writes an element's type and name, and returns the room for its value.
    char* startElement(BSONType type, std::string_view name, std::size_t valueSize) {
        char* at = m_buffer.grow(1 + name.size() + 1 + valueSize);
        *at++ = static_cast<char>(type);
        at += name.copy(at, name.size());
        *at++ = '\0';
        return at;
    }

    template <class Number>
    BSONObjBuilder& appendNumber(BSONType type, std::string_view name, Number value) {
        store(startElement(type, name, sizeof value), value);
        return *this;
    }

    BSONObjBuilder& appendNested(BufBuilder& buffer, auto& fill) {
        BSONObjBuilder nested(buffer);
        fill(nested);
        nested.done();
        return *this;
    }

    BSONObjBuilder& appendDocument(BSONType type, std::string_view name, const BSONObj& document);

    BufBuilder m_ownBuffer;
    BufBuilder& m_buffer;
    std::size_t m_start;
    bool m_done = false;
};

} // namespace bson
