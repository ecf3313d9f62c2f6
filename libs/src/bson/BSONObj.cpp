#include "bson/BSONObj.h"

#include "bson/Assertion.h"

namespace bson {

BSONObj BSONObj::getOwned() const {
    if (isOwned()) {
        return *this;
    }
    auto copy = std::make_shared_for_overwrite<char[]>(bytes().size());
    bytes().copy(copy.get(), bytes().size());
    return BSONObj(std::move(copy));
}

BSONElement BSONObj::getField(std::string_view name) const {
    for (const BSONElement element : *this) {
        if (element.fieldName() == name) {
            return element;
        }
    }
    return {};
}

BSONElement BSONObj::getFieldDotted(std::string_view path) const {
    const BSONElement whole = getField(path);
    const std::size_t dot = path.find('.');
    if (!whole.eoo() || dot == std::string_view::npos) {
        return whole;
    }
    const BSONElement head = getField(path.substr(0, dot));
    return head.isABSONObj() ? head.embeddedObject().getFieldDotted(path.substr(dot + 1)) : BSONElement();
}

int BSONObj::nFields() const {
    int count = 0;
    for (BSONObjIterator elements(*this); elements.more(); ++elements) {
        ++count;
    }
    return count;
}

void BSONObjIterator::throwMalformed() {
    throw assertion(assertion::kMalformed, "malformed BSON element");
}

} // namespace bson
