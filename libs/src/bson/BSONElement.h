#pragma once

#include "bson/Endian.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace bson {

class BSONObj;

/// The element types this library reads and writes. A received document may hold the other standard types too; they
/// are carried along untouched.
enum class BSONType : std::uint8_t {
    EOO = 0x00, ///< no element: what a look-up of an absent name gives
    NumberDouble = 0x01,
    String = 0x02,
    Object = 0x03,
    Array = 0x04,
    Bool = 0x08,
    Null = 0x0A,
    NumberInt = 0x10,
    NumberLong = 0x12,
};

/// A view of one element. It is valid as long as the bytes of the object it came from.
class BSONElement {
public:
    /// The absent element.
    BSONElement() = default;

    BSONType type() const { return static_cast<BSONType>(*m_data); }
    bool eoo() const { return type() == BSONType::EOO; }
    bool isNull() const { return type() == BSONType::Null; }
    bool isNumber() const {
        return type() == BSONType::NumberInt || type() == BSONType::NumberLong || type() == BSONType::NumberDouble;
    }
    /// True for an object and for an array.
    bool isABSONObj() const { return type() == BSONType::Object || type() == BSONType::Array; }

    /// The name; a zero byte follows it in memory.
    std::string_view fieldName() const { return {m_data + 1, m_nameLength}; }

    /// The lenient readers never fail: any number converts to any other, and everything else gives 0 or false.
    /// A double is cut toward zero; one that is NaN or does not fit gives the smallest integer.
    /// @{
    int numberInt() const { return number<int>(); }
    long long numberLong() const { return number<long long>(); }
    double numberDouble() const { return number<double>(); }
    bool boolean() const { return type() == BSONType::Bool && *value() != 0; }
    /// @}

    /// A string's bytes, embedded zeros included. Throws `assertion::kWrongType` for any other type.
    std::string_view string() const {
        if (type() != BSONType::String) {
            throwWrongType();
        }
        return {value() + sizeof(std::int32_t), load<std::uint32_t>(value()) - 1};
    }

    /// A view of an embedded object or array. Throws `assertion::kExpectedObject` for any other type.
    BSONObj embeddedObject() const;

    /// The value on one line, without the name.
    std::string toString() const;

private:
    friend class BSONObjIterator;

    BSONElement(const char* data, std::size_t nameLength) : m_data(data), m_nameLength(nameLength) {}

    const char* value() const { return m_data + 1 + m_nameLength + 1; }

    template <class Number>
    Number number() const {
        switch (type()) {
        case BSONType::NumberInt:
            return load<std::int32_t>(value());
        case BSONType::NumberLong:
            return static_cast<Number>(load<std::int64_t>(value()));
        case BSONType::NumberDouble:
            return fromDouble<Number>(load<double>(value()));
        default:
            return 0;
        }
    }

    template <class Number>
    static Number fromDouble(double value) {
        if constexpr (std::numeric_limits<Number>::is_integer) {
            constexpr Number kSmallest = std::numeric_limits<Number>::min();
            constexpr auto kBound = -static_cast<double>(kSmallest);
            return value > -kBound && value < kBound ? static_cast<Number>(value) : kSmallest;
        } else {
            return value;
        }
    }

    [[noreturn]] void throwWrongType() const;

    const char* m_data = "\0"; // the type byte; the name follows
    std::size_t m_nameLength = 0;
};

} // namespace bson
