#pragma once

#include "records/Containers.h"
#include "records/Values.h"

#include <string_view>

namespace pqservice {

/// Reads the first element of that name into the target with `readValue`, and says whether there was one, of whatever
/// type. Without one the target keeps its value. Targets that hold records need "records/NestedRecords.h" too.
template <class Target>
bool getField(std::string_view name, Target& target, const bson::BSONObj& object) {
    const bson::BSONElement element = object.getFieldDotted(name);
    if (element.eoo()) {
        return false;
    }
    readValue(element, target);
    return true;
}

} // namespace pqservice
