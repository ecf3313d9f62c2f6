#include "bson/BSONElement.h"

#include "bson/Assertion.h"
#include "bson/BSONObj.h"

namespace bson {

BSONObj BSONElement::embeddedObject() const {
    if (!isABSONObj()) {
        throw assertion(assertion::kExpectedObject,
                        "invalid parameter: expected an object (" + std::string(fieldName()) + ")");
    }
    return BSONObj(value());
}

void BSONElement::throwWrongType() const {
    throw assertion(assertion::kWrongType, "wrong type for field (" + std::string(fieldName()) + "): not a string");
}

} // namespace bson
