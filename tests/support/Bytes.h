#pragma once

#include "bson/BSONObj.h"

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

namespace support {

/// "0C 00 ff" as bytes. Blanks and line breaks between the pairs are passed over.
std::string fromHex(std::string_view hex);

struct Field;
struct Value;

/// A document literal: `doc({{"id", 7}, {"tags", array({"a", "b"})}})`.
bson::BSONObj doc(std::initializer_list<Field> fields = {});

struct ArrayLiteral {
    bson::BSONObj items;
};
ArrayLiteral array(std::initializer_list<Value> values = {});

struct Value : std::variant<std::nullptr_t, bool, int, long long, double, std::string, bson::BSONObj, ArrayLiteral> {
    using variant::variant;
};

struct Field {
    std::string name;
    Value value;
};

} // namespace support

namespace bson {

inline void PrintTo(const BSONObj& object, std::ostream* out) {
    *out << object.toString();
}

} // namespace bson
