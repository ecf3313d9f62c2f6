#include "bson/Validate.h"

#include "bson/Assertion.h"

namespace bson {
namespace {

// bson_validate would not do: it stops looking at the first GBK string and recurses without a limit.
void walk(const BSONObj& document, int depth) {
    if (depth > kMaxDepth) {
        throw assertion(assertion::kMalformed, "BSON document is nested too deeply");
    }
    for (const BSONElement element : document) {
        if (element.isABSONObj()) {
            walk(element.embeddedObject(), depth + 1);
        }
    }
}

} // namespace

BSONObj validate(std::string_view bytes) {
    if (bytes.size() < BSONObj::kEmptySize || std::cmp_not_equal(load<std::int32_t>(bytes.data()), bytes.size())) {
        throw assertion(assertion::kMalformed, "BSON document does not have the length it states");
    }
    BSONObj document(bytes.data());
    walk(document, 1);
    return document;
}

} // namespace bson
