#pragma once

#include "records/Forms.h"
#include "records/IData.h"

#include <memory>

namespace pqservice {

/// The factory of one record class. It has no state, and never gives a null pointer.
class IDataCreator {
public:
    /// A new record, filled from the iterator's position to the end of its object.
    /// @{
    virtual IDataPtr createByName(bson::BSONObjIterator& elements) const = 0;
    virtual IDataPtr createCompact(bson::BSONObjIterator& elements) const = 0;
    /// @}

    /// A new record with every member at its default.
    virtual IDataPtr createEmpty() const = 0;

protected:
    ~IDataCreator() = default;
};

template <RecordClass Record>
class TypeCreator final : public IDataCreator {
public:
    IDataPtr createByName(bson::BSONObjIterator& elements) const override {
        IDataPtr record = createEmpty();
        readFieldsByName(*record, elements);
        return record;
    }

    IDataPtr createCompact(bson::BSONObjIterator& elements) const override {
        IDataPtr record = createEmpty();
        readFieldsCompact(*record, elements);
        return record;
    }

    IDataPtr createEmpty() const override { return std::make_shared<Record>(); }
};

} // namespace pqservice
