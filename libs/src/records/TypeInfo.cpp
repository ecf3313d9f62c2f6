#include "records/TypeInfo.h"

#include <stdexcept>
#include <utility>

namespace pqservice {

TypeInfo::TypeInfo(int typeId, int baseTypeId, std::string className, std::map<int, FieldInfo>&& fields)
    : m_nTypeId(typeId), m_nBaseTypeId(baseTypeId), m_strClassName(std::move(className)) {
    m_vFieldList.reserve(fields.size());
    for (const bool own : {true, false}) {
        for (auto& [fieldId, field] : fields) {
            if ((fieldId / kFieldIdsPerType == typeId) == own) {
                ++(own ? m_nOwnFieldCount : m_nBaseFieldCount);
                m_mapIdByName.emplace(field.m_strFieldName, fieldId);
                m_vFieldList.push_back(std::move(field));
            }
        }
    }
}

TypeInfo::TypeInfo(int typeId, int baseTypeId, std::string className, std::vector<FieldInfo>&& fields,
                   int ownFieldCount)
    : m_nTypeId(typeId), m_nBaseTypeId(baseTypeId), m_strClassName(std::move(className)),
      m_vFieldList(std::move(fields)), m_nOwnFieldCount(ownFieldCount),
      m_nBaseFieldCount(static_cast<int>(m_vFieldList.size()) - ownFieldCount) {
    for (const FieldInfo& field : m_vFieldList) {
        m_mapIdByName.emplace(field.m_strFieldName, field.m_nFieldId);
    }
}

const FieldInfo& TypeInfo::fieldById(int fieldId) const {
    const int owner = fieldId / kFieldIdsPerType;
    const int position = fieldId % kFieldIdsPerType - 1;
    if (position >= 0 && owner == m_nTypeId && position < m_nOwnFieldCount) {
        return m_vFieldList[position];
    }
    if (position >= 0 && owner == m_nBaseTypeId && position < m_nBaseFieldCount) {
        return m_vFieldList[m_nOwnFieldCount + position];
    }
    throw std::out_of_range("record class '" + m_strClassName + "' has no field " + std::to_string(fieldId));
}

} // namespace pqservice
