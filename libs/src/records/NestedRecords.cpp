/*
 * Opens a sub-object for a nested record and lets `appendTypeAndFields` fill it, and reads one
 * back in place through `fromBson` or, where only an `IDataPtr` is known, through the registry,
 * which picks the class.
 */
#include "records/NestedRecords.h"

#include "records/TypeRegistry.h"

namespace pqservice {

void appendRecords(Form form, std::string_view name, bson::BSONObjBuilder& builder, const IData& record) {
    builder.appendObject(name, [&](bson::BSONObjBuilder& nested) { appendTypeAndFields(form, record, nested); });
}

void appendRecordMap(bson::BSONObjBuilder& builder, std::string_view name,
                     const std::map<std::string, IDataPtr>& records) {
    appendRecords(Form::ByName, name, builder, records);
}

void appendRecordMapCompact(bson::BSONObjBuilder& builder, std::string_view name,
                            const std::map<std::string, IDataPtr>& records) {
    appendRecords(Form::Compact, name, builder, records);
}

void readValue(const bson::BSONElement& element, IData& record) {
    if (element.type() == bson::BSONType::Object) {
        fromBson(record, element.embeddedObject());
    }
}

void readValue(const bson::BSONElement& element, IDataPtr& record) {
    // When `embeddedObject` throws, the assignment has not happened yet, so the pointer still
    // holds its old record.
    record = TypeRegistry::instance().createFromBson(element.embeddedObject());
}

} // namespace pqservice
