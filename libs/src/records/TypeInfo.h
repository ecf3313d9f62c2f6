#pragma once

#include "records/FieldInfo.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pqservice {

/// Stands where there is no class: for the base of a root class, or in a descriptor that is not filled yet.
inline constexpr int kNoTypeId = -1;

/// A member's field id is its class's type id times this, plus its position from 1.
inline constexpr int kFieldIdsPerType = 100;

/// The descriptor of one record class.
struct TypeInfo {
    TypeInfo() = default;

    /// `fields` holds the class's own members and those of its base.
    TypeInfo(int typeId, int baseTypeId, std::string className, std::map<int, FieldInfo>&& fields);
    /// `fields` is in wire order already, its first `ownFieldCount` the class's own members.
    TypeInfo(int typeId, int baseTypeId, std::string className, std::vector<FieldInfo>&& fields, int ownFieldCount);

    /// An own or inherited member. Throws `std::out_of_range` for any other id.
    const FieldInfo& fieldById(int fieldId) const;

    int m_nTypeId = kNoTypeId;
    int m_nBaseTypeId = kNoTypeId;
    std::string m_strClassName;
    std::map<std::string_view, int, std::less<>> m_mapIdByName; ///< by the members' names, which are constants
    std::vector<FieldInfo> m_vFieldList; ///< in wire order: the own members, then the inherited ones
    int m_nOwnFieldCount = 0;
    int m_nBaseFieldCount = 0;
};

} // namespace pqservice
