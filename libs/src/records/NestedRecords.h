#pragma once

// Records inside another object: alone, in vectors and in maps, held by value or through a pointer.

#include "records/Containers.h"
#include "records/Forms.h"
#include "records/IData.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pqservice {

/// A sub-object that holds the record under the id of its actual class. A null pointer gives an empty sub-object.
/// @{
void appendRecords(Form form, std::string_view name, bson::BSONObjBuilder& builder, const IData& record);

template <RecordClass Record>
void appendRecords(Form form, std::string_view name, bson::BSONObjBuilder& builder,
                   const std::shared_ptr<Record>& record) {
    if (record) {
        appendRecords(form, name, builder, *record);
    } else {
        builder.append(name, bson::BSONObj());
    }
}
/// @}

/// A record, or a pointer to one.
template <class Type>
concept RecordOrPointer = RecordClass<Type> || RecordClass<typename Type::element_type>;

/// A vector of those, or a map to them.
template <class Type>
concept RecordContainer = RecordOrPointer<typename Type::value_type> || RecordOrPointer<typename Type::mapped_type>;

/// An array of such sub-objects.
void appendRecords(Form form, std::string_view name, bson::BSONObjBuilder& builder,
                   const RecordContainer auto& records) {
    appendEntries(name, builder, records, [form](std::string_view index, bson::BSONObjBuilder& array, auto& record) {
        appendRecords(form, index, array, record);
    });
}

/// `appendRecords` for one shape and one form.
/// @{
void appendRecord(bson::BSONObjBuilder& builder, std::string_view name, const RecordOrPointer auto& record) {
    appendRecords(Form::ByName, name, builder, record);
}

void appendRecordCompact(bson::BSONObjBuilder& builder, std::string_view name, const RecordOrPointer auto& record) {
    appendRecords(Form::Compact, name, builder, record);
}

template <RecordOrPointer Entry>
void appendRecordArray(const std::vector<Entry>& records, bson::BSONObjBuilder& builder, std::string_view name) {
    appendRecords(Form::ByName, name, builder, records);
}

template <RecordOrPointer Entry>
void appendRecordArrayCompact(const std::vector<Entry>& records, bson::BSONObjBuilder& builder, std::string_view name) {
    appendRecords(Form::Compact, name, builder, records);
}

void appendRecordMap(bson::BSONObjBuilder& builder, std::string_view name,
                     const std::map<std::string, IDataPtr>& records);
void appendRecordMapCompact(bson::BSONObjBuilder& builder, std::string_view name,
                            const std::map<std::string, IDataPtr>& records);
/// @}

/// Appends whatever a record or a plain struct may have as a member; the records in it are written in `form`.
template <class Value>
void appendMember(Form form, std::string_view name, bson::BSONObjBuilder& builder, const Value& value) {
    if constexpr (RecordOrPointer<Value> || RecordContainer<Value>) {
        appendRecords(form, name, builder, value);
    } else {
        appendValue(name, builder, value);
    }
}

/// Fills the record in place from an object of either form. Any other element leaves it alone.
void readValue(const bson::BSONElement& element, IData& record);

/// Points to a new record of the declared class, whatever type id the object holds; even an empty object gives one.
/// Any other element leaves the pointer alone.
template <RecordClass Record>
void readValue(const bson::BSONElement& element, std::shared_ptr<Record>& record) {
    if (element.type() == bson::BSONType::Object) {
        record = std::make_shared<Record>();
        fromBson(*record, element.embeddedObject());
    }
}

/// Points to a new record of the class that the object names, or to nothing when the registry does not know it. Throws
/// `bson::assertion::kExpectedObject` for an element that is neither an object nor an array.
void readValue(const bson::BSONElement& element, IDataPtr& record);

} // namespace pqservice
