#include "records/RecordDeclaration.h"

#include "records/TypeRegistry.h"

#include <utility>

namespace pqservice {
namespace {

FieldInfo describeMember(int fieldId, const MemberDeclaration& member, const MemberSlot& slot) {
    FieldInfo::Options options;
    for (const int option : member.options) {
        options.emplace(option, true);
    }
    FieldInfo::Attributes attributes;
    for (const auto& [name, fieldIds] : member.attributes) {
        std::vector<FieldPath>& paths = attributes[std::string(name)];
        if (!std::empty(fieldIds)) {
            paths.emplace_back(fieldIds);
        }
    }
    BoundMember bound = member.bind(slot);
    return FieldInfo(fieldId, member.code, member.labels, member.format, member.nestedTypeId, member.flags, member.type,
                     member.name, bound.offset, /*spare=*/false, member.precision, std::move(options),
                     std::move(attributes), std::move(bound.codec));
}

} // namespace

void registerRecord(const RecordDeclaration& declaration, TypeInfo& type, std::shared_ptr<const IDataCreator> creator) {
    std::map<int, FieldInfo> fields;
    if (declaration.base != nullptr) {
        for (const FieldInfo& field : declaration.base->m_vFieldList) {
            fields.emplace(field.m_nFieldId, field);
        }
    }
    const IDataPtr defaults = creator->createEmpty();
    for (int position = 0; position < std::ssize(declaration.members); ++position) {
        const MemberDeclaration& member = declaration.members[position];
        const int fieldId = declaration.typeId * kFieldIdsPerType + position + 1;
        fields.emplace(fieldId, describeMember(fieldId, member, {member.name, position, defaults}));
    }
    type = TypeInfo(declaration.typeId, declaration.baseTypeId, std::string(declaration.className), std::move(fields));
    TypeRegistry::instance().registerType(type, std::move(creator));
}

} // namespace pqservice
