#pragma once

// What generated code needs to describe a record class and register it.

#include "records/MemberCodec.h"
#include "records/TypeCreator.h"
#include "records/TypeInfo.h"

#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>

namespace pqservice {

/// One path of a display attribute. An attribute that has none is declared with an empty one.
struct AttributePath {
    std::string_view name;
    std::initializer_list<int> fieldIds;
};

/// One line of a schema, as a constant. `FieldInfo` says what the fields mean.
struct MemberDeclaration {
    std::string_view name;
    std::string_view type;
    TypeCode code;
    BoundMember (*bind)(const MemberSlot& slot);
    int nestedTypeId = kNoTypeId;
    std::string_view labels = {};
    std::string_view flags = {};
    double precision = 1;
    int format = 0;
    std::initializer_list<int> options = {};
    std::span<const AttributePath> attributes = {};
};

template <class Codec, auto member>
BoundMember bindMember(const MemberSlot& slot) {
    return Codec::bind(static_cast<typename Codec::Member>(member), slot);
}

/// The one descriptor of a class, empty until the class is registered. Never destroyed, because network threads may
/// still be reading replies while the process exits.
template <RecordClass Record>
TypeInfo& staticTypeInfo() {
    static auto* const s_typeInfo = new TypeInfo;
    return *s_typeInfo;
}

struct RecordDeclaration {
    int typeId;
    std::string_view className;
    std::span<const MemberDeclaration> members;
    int baseTypeId = kNoTypeId;
    const TypeInfo* base = nullptr;
};

/// Fills `type` from the declaration and enters it into the registry together with the factory.
void registerRecord(const RecordDeclaration& declaration, TypeInfo& type, std::shared_ptr<const IDataCreator> creator);

/// The base must have been registered already, or the class gets none of its members.
template <RecordClass Record, class Base = void>
void registerRecord(std::string_view className, std::span<const MemberDeclaration> members) {
    RecordDeclaration declaration{Record::kTypeId, className, members};
    if constexpr (!std::is_void_v<Base>) {
        declaration.baseTypeId = Base::kTypeId;
        declaration.base = &staticTypeInfo<Base>();
    }
    registerRecord(declaration, staticTypeInfo<Record>(), std::make_shared<const TypeCreator<Record>>());
}

} // namespace pqservice
