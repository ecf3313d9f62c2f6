#include "records/RecordDeclaration.h"

#include "records/TypeRegistry.h"

#include <algorithm>
#include <utility>
#include <vector>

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
    // In wire order: the own members by position, then the inherited ones by field id.
    std::vector<FieldInfo> fields;
    const std::size_t inherited = declaration.base != nullptr ? declaration.base->m_vFieldList.size() : 0;
    fields.reserve(declaration.members.size() + inherited);
    const IDataPtr defaults = creator->createEmpty();
    for (int position = 0; position < std::ssize(declaration.members); ++position) {
        const MemberDeclaration& member = declaration.members[position];
        const int fieldId = declaration.typeId * kFieldIdsPerType + position + 1;
        fields.push_back(describeMember(fieldId, member, {member.name, position, defaults}));
    }
    const auto own = std::ssize(fields);
    if (inherited > 0) {
        fields.insert(fields.end(), declaration.base->m_vFieldList.begin(), declaration.base->m_vFieldList.end());
        std::sort(fields.begin() + own, fields.end(),
                  [](const FieldInfo& one, const FieldInfo& other) { return one.m_nFieldId < other.m_nFieldId; });
    }
    type = TypeInfo(declaration.typeId, declaration.baseTypeId, std::string(declaration.className), std::move(fields),
                    static_cast<int>(own));
    TypeRegistry::instance().registerType(type, std::move(creator));
}

} // namespace pqservice
