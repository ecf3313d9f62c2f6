#pragma once

#include "bson/Assertion.h"
#include "records/Forms.h"
#include "records/Records.h"
#include "records/Registration.h"
#include "records/TypeRegistry.h"
#include "support/Bytes.h"

#include <gmock/gmock.h>

namespace pqservice {

/// For tests that need every class registered.
class RecordTest : public testing::Test {
protected:
    RecordTest() { registerAllTypes(); }
};

/// The object that `fill(builder)` writes.
bson::BSONObj written(auto fill) {
    bson::BSONObjBuilder builder;
    fill(builder);
    return builder.obj();
}

inline bson::BSONObj compact(const IData& record) {
    return written([&](bson::BSONObjBuilder& builder) { appendTypeAndFields(Form::Compact, record, builder); });
}

inline IDataPtr create(const bson::BSONObj& object) {
    return TypeRegistry::instance().createFromBson(object);
}

/// `record` after the object has been read over it.
template <RecordClass Record>
Record filled(const bson::BSONObj& object, Record record = {}) {
    fromBson(record, object);
    return record;
}

inline auto throwsAssertion(int code) {
    return testing::Throws<bson::assertion>(testing::Property(&bson::assertion::code, code));
}

} // namespace pqservice
