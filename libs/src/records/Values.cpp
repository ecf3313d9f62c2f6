/*
 * Fills an object or an error from an element that embeds one; both check the type first, so a
 * number or a null changes nothing.
 */
#include "records/Values.h"

#include "utils/PQError.h"

namespace pqservice {

void readValue(const bson::BSONElement& element, bson::BSONObj& value) {
    if (element.type() == bson::BSONType::Object) {
        value = element.embeddedObject().getOwned();
    }
}

void readValue(const bson::BSONElement& element, utils::PQError& value) {
    if (element.type() == bson::BSONType::Object) {
        value.fromBson(element.embeddedObject());
    }
}

} // namespace pqservice
