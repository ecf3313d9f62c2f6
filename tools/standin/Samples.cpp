/*
 * Makes a record by filling a BSON document with values, field by field from the type registry,
 * and letting the registry build the record from it; the same generator state gives the same
 * record.
 */
#include "standin/Samples.h"

#include "records/Forms.h"
#include "records/TypeRegistry.h"

#include <algorithm>

namespace standin {
namespace {

using pqservice::TypeCode;
using pqservice::TypeRegistry;

bson::BSONObj filledDocument(int typeId, std::minstd_rand& random) {
    const auto between = [&](int low, int high) { return std::uniform_int_distribution(low, high)(random); };
    bson::BSONObjBuilder document;
    document.append(pqservice::kByNameTypeKey, typeId);
    for (const pqservice::FieldInfo& field : TypeRegistry::instance().typeInfos().at(typeId).get().m_vFieldList) {
        const std::string name(field.m_strFieldName);
        // Nested records are filled to any depth, so a class must not nest itself, directly or
        // through others.
        if (field.m_nNestedTypeId != pqservice::kNoTypeId) {
            document.append(name, filledDocument(field.m_nNestedTypeId, random));
        } else if (field.m_nTypeCode == TypeCode::Bool) {
            document.append(name, true);
        } else if (field.m_nTypeCode == TypeCode::String) {
            std::string text(between(4, 20), ' ');
            std::generate(text.begin(), text.end(), [&] { return static_cast<char>(between('A', 'Z')); });
            document.append(name, text);
        } else {
            // Drawn in hundredths: 12345 becomes 123.45, and the range is 1.00 to 10000.00.
            document.append(name, between(100, 1'000'000) / 100.0); // a container passes over it
        }
    }
    return document.obj();
}

} // namespace

pqservice::IDataPtr filledRecord(int typeId, std::minstd_rand& random) {
    return TypeRegistry::instance().createFromBson(filledDocument(typeId, random));
}

} // namespace standin
