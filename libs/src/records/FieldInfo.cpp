#include "records/FieldInfo.h"

#include <stdexcept>
#include <utility>

namespace pqservice {
namespace {

const DisplayAttributes::Map noAttributes;

} // namespace

FieldInfo::FieldInfo(int fieldId, TypeCode typeCode, std::string_view labels, int format, int nestedTypeId,
                     std::string_view flags, std::string_view fieldType, std::string_view fieldName, int offset,
                     bool spare, double precision, Options options, Attributes attributes,
                     std::shared_ptr<const IFieldParse> parser)
    : m_nFieldId(fieldId), m_nTypeCode(typeCode), m_vLabels(labels), m_dPrecision(precision), m_nFormat(format),
      m_nNestedTypeId(nestedTypeId), m_vVisible(flags), m_strFieldName(fieldName), m_strFieldType(fieldType),
      m_mapOptions(options), m_mapAttributes(std::move(attributes)), m_parser(std::move(parser)), m_nOffset(offset),
      m_bSpare(spare) {}

DisplayAttributes::DisplayAttributes(Map attributes)
    : m_attributes(attributes.empty() ? nullptr : std::make_shared<const Map>(std::move(attributes))) {}

const std::vector<FieldPath>& DisplayAttributes::at(std::string_view name) const {
    const auto found = map().find(name);
    if (found == map().end()) {
        throw std::out_of_range("no display attribute '" + std::string(name) + "'");
    }
    return found->second;
}

const DisplayAttributes::Map& DisplayAttributes::map() const {
    return m_attributes != nullptr ? *m_attributes : noAttributes;
}

} // namespace pqservice
