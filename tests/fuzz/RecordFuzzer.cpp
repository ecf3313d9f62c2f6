// Validation decides as libbson's iterator would. Any document that passes it gives a record, nothing, or a catchable
// error; and such a record can be written in both forms and read back.

#include "bson/Assertion.h"
#include "bson/Validate.h"
#include "fuzz/Fuzzer.h"
#include "records/Forms.h"
#include "records/Registration.h"
#include "records/TypeRegistry.h"
#include "support/LibbsonWalk.h"

void fuzz::testOne(std::string_view input) {
    using namespace pqservice;
    registerAllTypes();
    const TypeRegistry& registry = TypeRegistry::instance();

    IDataPtr record;
    bool accepted = false;
    try {
        const bson::BSONObj document = bson::validate(input);
        accepted = true;
        document.toString();
        record = registry.createFromBson(document);
    } catch (const bson::assertion&) {
        // Refused, or well formed and yet no record.
    }
    require(accepted == support::libbsonAccepts(input), "validation decides as libbson's iterator does");
    if (!record) {
        return;
    }
    record->clone()->keyString();
    for (const Form form : {Form::ByName, Form::Compact}) {
        bson::BSONObjBuilder written;
        appendTypeAndFields(form, *record, written);
        const IDataPtr again = registry.createFromBson(written.done());
        require(again && &again->getTypeInfo() == &record->getTypeInfo(), "what was written can be read");
    }
}
