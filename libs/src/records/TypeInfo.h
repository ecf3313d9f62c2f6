#pragma once

#include "records/FieldInfo.h"

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pqservice {

/// Stands where there is no class: for the base of a root class, or in a descriptor that is not filled yet.
inline constexpr int kNoTypeId = -1;

/// A member's field id is its class's type id times this, plus its position from 1.
inline constexpr int kFieldIdsPerType = 100;

/// The field ids of a class's members by the members' names, which are constants: one sorted block for the class,
/// where a map would make one node for each member.
class FieldIdsByName {
public:
    constexpr FieldIdsByName() = default;
    explicit FieldIdsByName(std::span<const FieldInfo> fields);

    /// Null when no member has the name.
    const int* find(std::string_view name) const;
    /// Throws `std::out_of_range` when no member has the name.
    int at(std::string_view name) const;

private:
    using Entry = std::pair<std::string_view, int>;

    std::vector<Entry> m_entries;
};

/// The descriptor of one record class. An empty one is a constant, so that every class's can be made before the
/// library's code runs.
struct TypeInfo {
    constexpr TypeInfo() = default;

    /// `fields` holds the class's own members and those of its base.
    TypeInfo(int typeId, int baseTypeId, std::string_view className, std::map<int, FieldInfo>&& fields);
    /// `fields` is in wire order already, its first `ownFieldCount` the class's own members.
    TypeInfo(int typeId, int baseTypeId, std::string_view className, std::vector<FieldInfo>&& fields,
             int ownFieldCount);

    /// An own or inherited member. Throws `std::out_of_range` for any other id.
    const FieldInfo& fieldById(int fieldId) const;

    int m_nTypeId = kNoTypeId;
    int m_nBaseTypeId = kNoTypeId;
    std::string_view m_strClassName; ///< a constant
    FieldIdsByName m_mapIdByName;
    std::vector<FieldInfo> m_vFieldList; ///< in wire order: the own members, then the inherited ones
    int m_nOwnFieldCount = 0;
    int m_nBaseFieldCount = 0;
};

} // namespace pqservice
