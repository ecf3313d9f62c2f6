#pragma once

// The two BSON forms of a record. Each starts with an element that holds the type id, and goes on with the class's own
// members and then the inherited ones.
//
//   by name:  {"_typeId": 504, "m_nBrokerType": 2, "m_nPlatformID": 0, ...}   every member
//   compact:  {"_t": 504, "0": 2, "6": "1001"}                                 members that differ from their default
//
// A compact key is the member's position within the class that declares it, so the keys start again at "0" for the
// inherited members. The readers pass over elements that name no member, and members without an element keep their
// value. When a reader throws, the record is left partly filled.

#include "bson/BSONObjBuilder.h"
#include "records/IData.h"

#include <string_view>

namespace pqservice {

enum class Form { ByName, Compact };

inline constexpr std::string_view kByNameTypeKey = "_typeId";
inline constexpr std::string_view kCompactTypeKey = "_t";

/// The whole record: the type element, then the members.
void appendTypeAndFields(Form form, const IData& record, bson::BSONObjBuilder& builder);

/// The members alone. In the compact form the first one is written even if it holds its default.
/// @{
void appendFieldsByName(const IData& record, bson::BSONObjBuilder& builder);
void appendFieldsCompact(const IData& record, bson::BSONObjBuilder& builder);
/// @}

/// Read from the iterator's position to the end of its object.
/// @{
void readFieldsByName(IData& record, bson::BSONObjIterator& elements);
void readFieldsCompact(IData& record, bson::BSONObjIterator& elements);
/// @}

/// Fills the record from an object that is compact if it starts with "_t", and by name otherwise. The type id in the
/// object is not looked at.
void fromBson(IData& record, const bson::BSONObj& object);

} // namespace pqservice
