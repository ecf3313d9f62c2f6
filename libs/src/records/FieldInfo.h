#pragma once

#include "records/IFieldParse.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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

/// The pieces of a display text that holds one piece for each display variant, with commas between them: each piece
/// (`std::string_view`), or whether each piece is empty (`bool`). Empty pieces are kept, so there is always at least
/// one. A view of the text, which is a constant: a descriptor keeps the text and cuts it only when asked.
///
/// The text is cut at every ASCII comma, which in GBK is never half of another character.
template <class Piece>
class Variants {
public:
    using value_type = Piece;
    using size_type = std::size_t;

    class const_iterator {
    public:
        using iterator_concept = std::forward_iterator_tag;
        using iterator_category = std::input_iterator_tag;
        using value_type = Piece;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Piece;

        const_iterator() = default;

        Piece operator*() const {
            const std::string_view piece = m_rest.substr(0, m_rest.find(','));
            if constexpr (std::is_same_v<Piece, bool>) {
                return piece.empty();
            } else {
                return piece;
            }
        }

        const_iterator& operator++() {
            const std::size_t comma = m_rest.find(',');
            m_rest = comma == std::string_view::npos ? std::string_view() : m_rest.substr(comma + 1);
            m_done = comma == std::string_view::npos;
            return *this;
        }

        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }

        bool operator==(const const_iterator& other) const {
            return m_done == other.m_done && (m_done || m_rest.data() == other.m_rest.data());
        }

    private:
        friend class Variants;

        const_iterator(std::string_view rest, bool done) : m_rest(rest), m_done(done) {}

        std::string_view m_rest;
        bool m_done = true;
    };
    using iterator = const_iterator;

    constexpr Variants() = default;
    constexpr explicit Variants(std::string_view text) : m_text(text) {}

    const_iterator begin() const { return {m_text, false}; }
    const_iterator end() const { return {}; }
    size_type size() const { return static_cast<size_type>(std::ranges::count(m_text, ',')) + 1; }

private:
    std::string_view m_text;
};

/// A member's display attributes: for each, the members that it depends on. Most members have none, and then nothing
/// is made; the copies of a descriptor share the rest.
class DisplayAttributes {
public:
    using Map = std::map<std::string, std::vector<FieldPath>, std::less<>>;
    using value_type = Map::value_type;
    using const_iterator = Map::const_iterator;
    using iterator = const_iterator;
    using size_type = Map::size_type;

    DisplayAttributes() = default;
    explicit DisplayAttributes(Map attributes);

    const_iterator begin() const { return map().begin(); }
    const_iterator end() const { return map().end(); }
    size_type size() const { return map().size(); }
    bool empty() const { return m_attributes == nullptr; }
    /// Throws `std::out_of_range` for an attribute that the member does not have.
    const std::vector<FieldPath>& at(std::string_view name) const;

private:
    const Map& map() const;

    std::shared_ptr<const Map> m_attributes;
};

/// The descriptor of one member. Labels, precision, format, visibility, options and attributes are there for whoever
/// displays a record; the library only keeps them. Copies share the codec. Its texts are views of the declaration's,
/// which are constants of the library's.
struct FieldInfo {
    /// The numbers of the display options that are on, a constant of the declaration's.
    using Options = std::span<const int>;
    using Attributes = DisplayAttributes;

    /// `labels` and `flags` hold one piece for each display variant, with commas between them. The texts must outlive
    /// the descriptor.
    FieldInfo(int fieldId, TypeCode typeCode, std::string_view labels, int format, int nestedTypeId,
              std::string_view flags, std::string_view fieldType, std::string_view fieldName, int offset, bool spare,
              double precision, Options options, Attributes attributes, std::shared_ptr<const IFieldParse> parser);

    int m_nFieldId; ///< the class's type id times 100, plus the member's position from 1
    TypeCode m_nTypeCode;
    Variants<std::string_view> m_vLabels; ///< GBK
    double m_dPrecision;                  ///< decimal places
    int m_nFormat;                        ///< 0x10000 marks a ratio, 0x40000 a turnover
    int m_nNestedTypeId;                  ///< the class behind a single record pointer, else -1
    Variants<bool> m_vVisible;            ///< true where the piece of the flags is empty
    std::string_view m_strFieldName;
    std::string_view m_strFieldType;
    Options m_mapOptions;
    Attributes m_mapAttributes; ///< for each display attribute, the members it depends on
    std::shared_ptr<const IFieldParse> m_parser;
    int m_nOffset;
    bool m_bSpare;
};

} // namespace pqservice
