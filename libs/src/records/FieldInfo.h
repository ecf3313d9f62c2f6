#pragma once

#include "records/IFieldParse.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pqservice {

/// The kind of a member. It only describes: how the member travels is its codec's business.
enum class TypeCode : int {
    Bool = 1,
    Int = 2,
    Long = 3,
    Double = 4,
    String = 5,
    Enum = 6,
    Object = 7, ///< one record, a map or a raw BSON object
    IntVector = 9,
    StringVector = 12,
    ObjectVector = 14,
};

/// Field ids that lead from a record, through the records nested in it, to one member.
using FieldPath = std::vector<int>;

/// The descriptor of one member. Labels, precision, format, visibility, options and attributes are there for whoever
/// displays a record; the library only keeps them. Copies share the codec. Its texts are views of the declaration's,
/// which are constants of the library's.
struct FieldInfo {
    using Options = std::map<int, bool>;
    using Attributes = std::map<std::string, std::vector<FieldPath>>;

    /// `labels` and `flags` hold one piece for each display variant, with commas between them. The texts must outlive
    /// the descriptor.
    FieldInfo(int fieldId, TypeCode typeCode, std::string_view labels, int format, int nestedTypeId,
              std::string_view flags, std::string_view fieldType, std::string_view fieldName, int offset, bool spare,
              double precision, Options options, Attributes attributes, std::shared_ptr<const IFieldParse> parser);

    int m_nFieldId; ///< the class's type id times 100, plus the member's position from 1
    TypeCode m_nTypeCode;
    std::vector<std::string_view> m_vLabels; ///< GBK; never empty
    double m_dPrecision;                     ///< decimal places
    int m_nFormat;                           ///< 0x10000 marks a ratio, 0x40000 a turnover
    int m_nNestedTypeId;                     ///< the class behind a single record pointer, else -1
    std::vector<bool> m_vVisible;            ///< true where the piece of the flags is empty
    std::string_view m_strFieldName;
    std::string_view m_strFieldType;
    Options m_mapOptions;
    Attributes m_mapAttributes; ///< for each display attribute, the members it depends on
    std::shared_ptr<const IFieldParse> m_parser;
    int m_nOffset;
    bool m_bSpare;
};

/// Cuts a display text at every ASCII comma, which in GBK is never half of another character. Empty pieces are kept,
/// so there is always at least one.
std::vector<std::string> splitVariants(std::string_view text);

} // namespace pqservice
