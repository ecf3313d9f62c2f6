#pragma once

// Everything that the schemas declare, as generated tables.

#include <span>
#include <string_view>

namespace pqservice {

struct RecordEntry {
    int typeId;
    void (*registerTypeInfo)();
};

struct EnumTextEntry {
    std::string_view enumName; ///< qualified
    int value;
    std::string_view label; ///< GBK
};

/// In ascending type id, which puts every base before the classes derived from it.
std::span<const RecordEntry> recordCatalog();

/// The enumerations in their order of registration, and each one's values in the order of its schema.
std::span<const EnumTextEntry> enumTextCatalog();

} // namespace pqservice
