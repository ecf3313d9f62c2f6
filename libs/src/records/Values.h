#pragma once

// Single values to and from BSON elements. Record members, the plain structs and the parameters of remote calls all
// go through these two families.

#include "bson/BSONObjBuilder.h"

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>

namespace utils {
class PQError;
}

namespace pqservice {

template <class Value>
concept Enumeration = std::is_enum_v<Value>;

/// What has an element type of its own: a bool, an int, a long long, a double, a text or a BSON object.
template <class Value>
concept BsonValue = requires(bson::BSONObjBuilder& builder, const Value& value) {
    builder.append("", value);
};

template <BsonValue Value>
void appendValue(std::string_view name, bson::BSONObjBuilder& builder, const Value& value) {
    builder.append(name, value);
}

template <Enumeration Enum>
void appendValue(std::string_view name, bson::BSONObjBuilder& builder, Enum value) {
    builder.append(name, static_cast<int>(value));
}

/// These always store something: a number converts from any other number, and an element of another type gives 0 or
/// false. An enumeration takes any int, whether or not an enumerator has it.
/// @{
inline void readValue(const bson::BSONElement& element, bool& value) {
    value = element.boolean();
}

inline void readValue(const bson::BSONElement& element, int& value) {
    value = element.numberInt();
}

inline void readValue(const bson::BSONElement& element, long long& value) {
    value = element.numberLong();
}

inline void readValue(const bson::BSONElement& element, double& value) {
    value = element.numberDouble();
}

template <Enumeration Enum>
void readValue(const bson::BSONElement& element, Enum& value) {
    value = static_cast<Enum>(element.numberInt());
}
/// @}

/// These leave the target alone unless the element is of its own type.
/// @{
inline void readValue(const bson::BSONElement& element, std::string& value) {
    if (element.type() == bson::BSONType::String) {
        // Twice as fast as assigning, which has to allow for a text that overlaps the target.
        value.clear();
        value.append(element.string());
    }
}

/// The object is a copy, and so outlives the bytes it was read from.
void readValue(const bson::BSONElement& element, bson::BSONObj& value);

/// Throws `bson::assertion` for an error object that has an id and no message.
void readValue(const bson::BSONElement& element, utils::PQError& value);
/// @}

} // namespace pqservice
