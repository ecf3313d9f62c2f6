#include "records/Containers.h"

#include "bson/Assertion.h"

#include <algorithm>
#include <charconv>

namespace pqservice {
namespace {

constexpr std::size_t kMaxArrayLength = 1'000'000;

std::size_t indexOf(const bson::BSONElement& element, std::size_t limit) {
    const std::string_view name = element.fieldName();
    const char* const end = name.data() + name.size();
    std::size_t index = 0;
    const std::from_chars_result parsed = std::from_chars(name.data(), end, index);
    if (parsed.ec != std::errc() || parsed.ptr != end || index >= limit) {
        throw bson::assertion(bson::assertion::kMalformed, "bad array index (" + std::string(name) + ")");
    }
    return index;
}

} // namespace

std::vector<bson::BSONElement> arrayElements(const bson::BSONObj& array) {
    // Every gap becomes an entry of the reader's vector. Without the second bound, a dozen bytes holding the index
    // 999999 would make it allocate a million records.
    const std::size_t limit = std::min(kMaxArrayLength, array.bytes().size());
    std::vector<bson::BSONElement> elements;
    for (const bson::BSONElement element : array) {
        const std::size_t index = indexOf(element, limit);
        if (index >= elements.size()) {
            elements.resize(index + 1);
        }
        elements[index] = element;
    }
    return elements;
}

} // namespace pqservice
