/*
 * Turns a class's constant declaration tables into its runtime descriptor and enters that into the
 * registry with the class's factory. Own members are described one by one: their places in the
 * shared tables are resolved to texts and entries, and the member's bind function supplies the
 * offset and the codec. Inherited members are copied from the base's descriptor, which therefore
 * has to be filled first.
 */
#include "records/RecordDeclaration.h"

#include "records/TypeRegistry.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace pqservice {
namespace {

std::string_view textOf(const MemberTables& tables, DeclaredText text) {
    return tables.texts.substr(text.offset, text.size);
}

template <class Entry>
std::span<const Entry> entriesOf(std::span<const Entry> table, DeclaredEntries entries) {
    return table.subspan(entries.first, entries.count);
}

FieldInfo describeMember(int fieldId, const MemberTables& tables, std::size_t position, const MemberSlot& slot) {
    const MemberDeclaration& member = tables.members[position];
    DisplayAttributes::Map attributes;
    for (const auto& [name, fieldIds] : entriesOf(tables.attributes, member.attributes)) {
        // The lookup creates the entry even when no path follows, so an attribute declared with an
        // empty id list is still present. Several lines with one name gather their paths in one
        // entry.
        std::vector<FieldPath>& paths = attributes[std::string(name)];
        if (!std::empty(fieldIds)) {
            paths.emplace_back(fieldIds);
        }
    }
    BoundMember bound = tables.binds[position](slot);
    return FieldInfo(fieldId, member.code, textOf(tables, member.labels), member.format, member.nestedTypeId,
                     textOf(tables, member.flags), textOf(tables, member.type), slot.name, bound.offset,
                     /*spare=*/false, member.precision, entriesOf(tables.options, member.options),
                     DisplayAttributes(std::move(attributes)), std::move(bound.codec));
}

} // namespace

void registerRecord(const RecordDeclaration& declaration, TypeInfo& type, std::shared_ptr<const IDataCreator> creator) {
    // In wire order: the own members by position, then the inherited ones by field id.
    std::vector<FieldInfo> fields;
    const std::size_t inherited = declaration.base != nullptr ? declaration.base->m_vFieldList.size() : 0;
    const MemberTables& tables = declaration.tables;
    fields.reserve(tables.members.size() + inherited);
    const IDataPtr defaults = creator->createEmpty();
    for (std::size_t position = 0; position < tables.members.size(); ++position) {
        // The third member of type 501, at position 2, gets 501 * 100 + 2 + 1 = 50103. Ids stay
        // within the type's own hundred for up to 99 members, and `TypeInfo::fieldById` relies on
        // that to get back to the position.
        const int fieldId = declaration.typeId * kFieldIdsPerType + static_cast<int>(position) + 1;
        const std::string_view name = textOf(tables, tables.members[position].name);
        fields.push_back(describeMember(fieldId, tables, position, {name, static_cast<int>(position), defaults}));
    }
    // Taken before the inherited fields are appended: it marks where the sort starts and becomes
    // the descriptor's own field count.
    const auto own = std::ssize(fields);
    if (inherited > 0) {
        fields.insert(fields.end(), declaration.base->m_vFieldList.begin(), declaration.base->m_vFieldList.end());
        std::sort(fields.begin() + own, fields.end(),
                  [](const FieldInfo& one, const FieldInfo& other) { return one.m_nFieldId < other.m_nFieldId; });
    }
    // Filled before the registry sees it, since `registerType` reads the type id from it and keeps
    // a reference to it.
    type = TypeInfo(declaration.typeId, declaration.baseTypeId, declaration.className, std::move(fields),
                    static_cast<int>(own));
    TypeRegistry::instance().registerType(type, std::move(creator));
}

} // namespace pqservice
