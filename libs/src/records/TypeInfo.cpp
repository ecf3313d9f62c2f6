/*
 * Builds the descriptor of a record class and looks up its fields. Both constructors bring the
 * fields into wire order first and then index the names from the finished list. A lookup by id
 * computes the position from the id, while one by name is a binary search that yields the id.
 */
#include "records/TypeInfo.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace pqservice {

// The entries view the names and do not copy them, so the names' characters must outlive the
// index.
FieldIdsByName::FieldIdsByName(std::span<const FieldInfo> fields) {
    m_entries.reserve(fields.size());
    for (const FieldInfo& field : fields) {
        m_entries.emplace_back(field.m_strFieldName, field.m_nFieldId);
    }
    // The schemas' check refuses a name that a class declares twice, its base's included.
    std::sort(m_entries.begin(), m_entries.end(),
              [](const Entry& one, const Entry& other) { return one.first < other.first; });
}

const int* FieldIdsByName::find(std::string_view name) const {
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), name,
                                        [](const Entry& entry, std::string_view key) { return entry.first < key; });
    // The search stops at the first entry not less than the name, which may be another one: "b"
    // among "a" and "c" lands on "c". Hence the comparison.
    return found != m_entries.end() && found->first == name ? &found->second : nullptr;
}

int FieldIdsByName::at(std::string_view name) const {
    if (const int* fieldId = find(name)) {
        return *fieldId;
    }
    throw std::out_of_range("no member is named '" + std::string(name) + "'");
}

TypeInfo::TypeInfo(int typeId, int baseTypeId, std::string_view className, std::map<int, FieldInfo>&& fields)
    : m_nTypeId(typeId), m_nBaseTypeId(baseTypeId), m_strClassName(className) {
    m_vFieldList.reserve(fields.size());
    // The first pass takes the own members and the second the rest, each in the map's id order.
    // For type 600 with base 501, 60001 thus comes before 50101, although the map holds them the
    // other way round.
    for (const bool own : {true, false}) {
        for (auto& [fieldId, field] : fields) {
            if ((fieldId / kFieldIdsPerType == typeId) == own) {
                ++(own ? m_nOwnFieldCount : m_nBaseFieldCount);
                m_vFieldList.push_back(std::move(field));
            }
        }
    }
    m_mapIdByName = FieldIdsByName(m_vFieldList);
}

// The base count is computed from the member list, not from `fields`, which has been moved from by
// then. This works because the list is declared ahead of the counts and so is initialised first.
TypeInfo::TypeInfo(int typeId, int baseTypeId, std::string_view className, std::vector<FieldInfo>&& fields,
                   int ownFieldCount)
    : m_nTypeId(typeId), m_nBaseTypeId(baseTypeId), m_strClassName(className), m_vFieldList(std::move(fields)),
      m_nOwnFieldCount(ownFieldCount), m_nBaseFieldCount(static_cast<int>(m_vFieldList.size()) - ownFieldCount) {
    m_mapIdByName = FieldIdsByName(m_vFieldList);
}

const FieldInfo& TypeInfo::fieldById(int fieldId) const {
    const int owner = fieldId / kFieldIdsPerType;
    // Id 50103 gives owner 501 and position 2. An id that ends in 00 gives -1, which both branches
    // refuse.
    const int position = fieldId % kFieldIdsPerType - 1;
    if (position >= 0 && owner == m_nTypeId && position < m_nOwnFieldCount) {
        return m_vFieldList[position];
    }
    if (position >= 0 && owner == m_nBaseTypeId && position < m_nBaseFieldCount) {
        // The base's members follow the own ones: with 4 own members, position 2 of the base is at
        // index 6.
        return m_vFieldList[m_nOwnFieldCount + position];
    }
    throw std::out_of_range("record class '" + std::string(m_strClassName) + "' has no field " +
                            std::to_string(fieldId));
}

} // namespace pqservice
