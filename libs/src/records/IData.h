#pragma once

#include "records/Unset.h"

#include <concepts>
#include <iosfwd>
#include <memory>
#include <string>

namespace bson {
class BSONObj;
class BSONObjBuilder;
} // namespace bson

namespace pqservice {

class IData;
struct TypeInfo;

using IDataPtr = std::shared_ptr<IData>;

/// The base of every record; the record classes are generated from the schemas in the folders below this one.
///
/// The generic operations work through the class's descriptor, and so see no members until the class is registered
/// (see "records/Registration.h"). A record has no lock: do not change one while another thread uses it.
class IData {
public:
    virtual ~IData() = default;

    /// The descriptor of the record's class. It lasts until the process ends.
    virtual const TypeInfo& getTypeInfo() const = 0;

    /// A copy that shares the records this one holds through pointers.
    virtual IDataPtr clone() const = 0;

    /// Streams the key members with "____" between them; nothing for a class without a key.
    virtual std::ostream& writeKey(std::ostream& out) const = 0;

    /// Appends every member by name, without a type element.
    virtual void appendFields(bson::BSONObjBuilder& builder) const;

    /// The whole record in the by-name form.
    virtual bson::BSONObj toBson() const;

    /// The member's distance in bytes from the start of the record. Throws `std::out_of_range` for a foreign id.
    virtual int fieldOffset(int fieldId) const;

    /// True when `other` is of the same class and every member is equal by the rule of its codec. That rule is made
    /// for spotting defaults: doubles may differ by 0.00001, pointers must lead to the same record, and vectors and
    /// maps must both be empty.
    virtual bool equals(const IData* other) const;

    /// A place for a readable form. No record has one, so this writes nothing.
    virtual std::ostream& writeText(std::ostream& out) const;

    /// What `writeKey` streams.
    std::string keyString() const;

protected:
    IData() = default;
    IData(const IData&) = default;
    IData& operator=(const IData&) = default;
};

template <class Type>
concept RecordClass = std::derived_from<Type, IData>;

} // namespace pqservice
