#include "records/FieldInfo.h"

#include <algorithm>
#include <utility>

namespace pqservice {
namespace {

/// Each piece of a comma-separated text, empty ones included.
template <class Visit>
void forEachVariant(std::string_view text, Visit visit) {
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        visit(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) {
            return;
        }
        start = comma + 1;
    }
}

} // namespace

FieldInfo::FieldInfo(int fieldId, TypeCode typeCode, std::string_view labels, int format, int nestedTypeId,
                     std::string_view flags, std::string_view fieldType, std::string_view fieldName, int offset,
                     bool spare, double precision, Options options, Attributes attributes,
                     std::shared_ptr<const IFieldParse> parser)
    : m_nFieldId(fieldId), m_nTypeCode(typeCode), m_dPrecision(precision), m_nFormat(format),
      m_nNestedTypeId(nestedTypeId), m_strFieldName(fieldName), m_strFieldType(fieldType),
      m_mapOptions(std::move(options)), m_mapAttributes(std::move(attributes)), m_parser(std::move(parser)),
      m_nOffset(offset), m_bSpare(spare) {
    m_vLabels.reserve(static_cast<std::size_t>(std::count(labels.begin(), labels.end(), ',')) + 1);
    forEachVariant(labels, [this](std::string_view label) { m_vLabels.push_back(label); });
    m_vVisible.reserve(static_cast<std::size_t>(std::count(flags.begin(), flags.end(), ',')) + 1);
    forEachVariant(flags, [this](std::string_view flag) { m_vVisible.push_back(flag.empty()); });
}

std::vector<std::string> splitVariants(std::string_view text) {
    std::vector<std::string> pieces;
    pieces.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1);
    forEachVariant(text, [&pieces](std::string_view piece) { pieces.emplace_back(piece); });
    return pieces;
}

} // namespace pqservice
