#pragma once

namespace bson {
class BSONElement;
class BSONObjBuilder;
} // namespace bson

namespace pqservice {

class IData;

/// The codec of one member of one record class. Every record it is given must be of that class or derived from it.
/// A codec never changes, so any number of threads may use it at once.
class IFieldParse {
public:
    /// Stores the element in the member; the absent element changes nothing.
    virtual void read(IData& record, const bson::BSONElement& element) const = 0;

    /// Appends the member under its name.
    virtual void write(bson::BSONObjBuilder& builder, const IData& record) const = 0;

    /// Appends the member under its position within its class, unless it holds its default and `force` is false.
    virtual void writeCompact(bson::BSONObjBuilder& builder, const IData& record, bool force) const = 0;

    virtual bool isEqual(const IData& a, const IData& b) const = 0;

    virtual void copy(IData& destination, const IData& source) const = 0;

    /// Whether the member `isEqual` to that of a newly constructed record.
    virtual bool isDefault(const IData& record) const = 0;

protected:
    ~IFieldParse() = default;
};

} // namespace pqservice
