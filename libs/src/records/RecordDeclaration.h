#pragma once

// What generated code needs to describe a record class and register it.

#include "records/MemberCodec.h"
#include "records/TypeCreator.h"
#include "records/TypeInfo.h"

#include <cstdint>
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

/// Where a text of a class's declarations stands among the class's texts.
struct DeclaredText {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

/// Where a member's entries stand in one of its class's tables of options or attribute paths.
struct DeclaredEntries {
    std::uint16_t first = 0;
    std::uint16_t count = 0;
};

/// One line of a schema, as a constant. `FieldInfo` says what the fields mean. It holds no pointer, so that the tables
/// of these need no relocation as the library loads: texts and entries are places in the class's other tables.
struct MemberDeclaration {
    DeclaredText name;
    DeclaredText type;
    TypeCode code;
    int nestedTypeId = kNoTypeId;
    DeclaredText labels = {};
    DeclaredText flags = {};
    double precision = 1;
    int format = 0;
    DeclaredEntries options = {};
    DeclaredEntries attributes = {};
};

using BindMember = BoundMember (*)(const MemberSlot& slot);

/// Runs once for each member, as the library loads. Like the other steps that only registration takes, it is marked
/// cold: made small, and kept with the rest of them, away from the code that every record runs.
template <class Codec, auto member>
[[gnu::cold]] BoundMember bindMember(const MemberSlot& slot) {
    return Codec::bind(static_cast<typename Codec::Member>(member), slot);
}

/// A class's declarations: its members, and the tables that they point into. `binds` has one entry for each member.
struct MemberTables {
    std::string_view texts;
    std::span<const MemberDeclaration> members;
    std::span<const BindMember> binds;
    std::span<const int> options;
    std::span<const AttributePath> attributes;
};

/// Holds an object that is never destroyed.
template <class Type>
union Everlasting {
    constexpr Everlasting() : value() {}
    ~Everlasting() {}

    Type value;
};

/// The one descriptor of each class, empty until the class is registered. A constant until then, so that it needs no
/// code of its own as the library loads, and never destroyed, because network threads may still be reading replies
/// while the process exits.
template <RecordClass Record>
constinit inline Everlasting<TypeInfo> s_typeInfo;

template <RecordClass Record>
TypeInfo& staticTypeInfo() {
    return s_typeInfo<Record>.value;
}

struct RecordDeclaration {
    int typeId;
    std::string_view className;
    MemberTables tables;
    int baseTypeId = kNoTypeId;
    const TypeInfo* base = nullptr;
};

/// Fills `type` from the declaration and enters it into the registry together with the factory.
void registerRecord(const RecordDeclaration& declaration, TypeInfo& type, std::shared_ptr<const IDataCreator> creator);

/// The base must have been registered already, or the class gets none of its members.
template <RecordClass Record, class Base = void>
[[gnu::cold]] void registerRecord(std::string_view className, const MemberTables& tables = {}) {
    RecordDeclaration declaration{Record::kTypeId, className, tables};
    if constexpr (!std::is_void_v<Base>) {
        declaration.baseTypeId = Base::kTypeId;
        declaration.base = &staticTypeInfo<Base>();
    }
    registerRecord(declaration, staticTypeInfo<Record>(), std::make_shared<const TypeCreator<Record>>());
}

} // namespace pqservice
