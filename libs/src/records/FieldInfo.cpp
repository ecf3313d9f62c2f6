#include "records/FieldInfo.h"

#include <utility>

namespace pqservice {

FieldInfo::FieldInfo(int fieldId, TypeCode typeCode, std::string_view labels, int format, int nestedTypeId,
                     std::string_view flags, std::string_view fieldType, std::string_view fieldName, int offset,
                     bool spare, double precision, Options options, Attributes attributes,
                     std::shared_ptr<const IFieldParse> parser)
    : m_nFieldId(fieldId), m_nTypeCode(typeCode), m_vLabels(labels), m_dPrecision(precision), m_nFormat(format),
      m_nNestedTypeId(nestedTypeId), m_vVisible(flags), m_strFieldName(fieldName), m_strFieldType(fieldType),
      m_mapOptions(options), m_mapAttributes(std::move(attributes)), m_parser(std::move(parser)), m_nOffset(offset),
      m_bSpare(spare) {}

std::vector<std::string> splitVariants(std::string_view text) {
    const Variants<std::string_view> variants(text);
    return std::vector<std::string>(variants.begin(), variants.end());
}

} // namespace pqservice
