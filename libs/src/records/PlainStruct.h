#pragma once

// Writing and reading a plain struct from one list of its members.

#include "records/GetField.h"
#include "records/NestedRecords.h"

#include <string_view>
#include <tuple>

namespace pqservice {

template <class Struct, class Value>
struct NamedMember {
    std::string_view name;
    Value Struct::*member;
};

template <class Struct, class Value>
constexpr NamedMember<Struct, Value> named(std::string_view name, Value Struct::*member) {
    return {name, member};
}

/// Specialised for each plain struct, as a tuple of its `named` members in wire order.
template <class Struct>
inline constexpr std::tuple<> kStructMembers;

template <class Struct>
concept PlainStruct = std::tuple_size_v<decltype(kStructMembers<Struct>)> >
0;

template <PlainStruct Struct>
void appendValue(std::string_view name, bson::BSONObjBuilder& builder, const Struct& value) {
    builder.appendObject(name, [&](bson::BSONObjBuilder& object) {
        std::apply([&](auto... field) { (appendMember(Form::ByName, field.name, object, value.*field.member), ...); },
                   kStructMembers<Struct>);
    });
}

template <PlainStruct Struct>
void readValue(const bson::BSONElement& element, Struct& value) {
    if (element.type() == bson::BSONType::Object) {
        const bson::BSONObj object = element.embeddedObject();
        std::apply([&](auto... field) { (getField(field.name, value.*field.member, object), ...); },
                   kStructMembers<Struct>);
    }
}

} // namespace pqservice
