#pragma once

#include "records/IData.h"
#include "records/TypeInfo.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pqservice {

class IDataCreator;

/// Knows every record class by its type id, and the display texts of the enumerations.
///
/// It takes no lock. The functions of "records/Registration.h" fill it before the first record is read or written, and
/// from then on any thread may read it.
class TypeRegistry {
public:
    /// For each value of one enumeration, the variants of its label, in GBK.
    using EnumTexts = std::map<int, Variants<std::string_view>>;
    /// By the enumerations' qualified names.
    using EnumTextsByName = std::map<std::string_view, EnumTexts, std::less<>>;

    /// Never destroyed, because network threads may still be reading replies while the process exits.
    static TypeRegistry& instance();

    /// Throws the `std::string` "type duplicate", and changes nothing, when the type id is taken. The registry keeps a
    /// reference to `type`, which must live as long as the process, as every class's descriptor does.
    void registerType(const TypeInfo& type, std::shared_ptr<const IDataCreator> creator);

    /// `enumName` is qualified: "pqservice::EPriceType". A later label for the same value replaces the earlier. The
    /// texts must live as long as the process, as the constants of the library's catalog do.
    void registerEnumText(std::string_view enumName, int value, std::string_view label);

    /// A new record of the class that the object's first "_t" or "_typeId" names, read in that form. Null when there
    /// is no such element or no such class. Throws `bson::assertion` when a member cannot be read.
    IDataPtr createFromBson(const bson::BSONObj& object) const;

    /// The descriptors of the registered classes, which are those of the classes themselves, never destroyed.
    const std::map<int, std::reference_wrapper<const TypeInfo>>& typeInfos() const { return m_mapTypeInfos; }
    const EnumTextsByName& enumTexts() const { return m_mapEnumTexts; }

private:
    TypeRegistry() = default;

    std::map<int, std::shared_ptr<const IDataCreator>> m_mapCreators;
    std::map<int, std::reference_wrapper<const TypeInfo>> m_mapTypeInfos;
    EnumTextsByName m_mapEnumTexts;
    /// Where the last text went: an enumeration's texts come one after another.
    EnumTextsByName::iterator m_lastEnumTexts = m_mapEnumTexts.end();
};

} // namespace pqservice
