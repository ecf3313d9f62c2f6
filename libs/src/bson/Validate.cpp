#include "bson/Validate.h"

#include "bson/Assertion.h"

#include <bit>
#include <climits>
#include <cstdint>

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

/// The bytes of a value of a fixed size, or 0 for a type that has another rule.
std::size_t fixedSize(BSONType type) {
    switch (type) {
    case BSONType::Null:
        return 0;
    case BSONType::Bool:
        return 1;
    case BSONType::NumberInt:
        return sizeof(std::int32_t);
    case BSONType::NumberDouble:
    case BSONType::NumberLong:
        return sizeof(std::int64_t);
    default:
        return SIZE_MAX;
    }
}

/// Where the name that starts at `at` ends, or `end` when it does not end before. There are many names and most are
/// short, so this looks at eight bytes at a time rather than call memchr for each.
std::size_t nameEnd(const char* object, std::size_t at, std::size_t end) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    for (; at + sizeof(std::uint64_t) <= end; at += sizeof(std::uint64_t)) {
        const auto word = load<std::uint64_t>(object + at);
        // The lowest byte flagged here is the first zero byte; flags above it may be false.
        if (const std::uint64_t zeros = (word - kOnes) & ~word & kHighBits; zeros != 0) {
            return at + std::countr_zero(zeros) / CHAR_BIT;
        }
    }
    while (at < end && object[at] != 0) {
        ++at;
    }
    return at;
}

/// Accepts an object of `size` bytes, its length field known to be in bounds, when it is plainly well formed: only the
/// types that we write, each fitting before the terminator. It never refuses; whatever looks any different is left to
/// `walk`, which decides as it always has. A push is read several times faster so.
bool isPlainlyWellFormed(const char* object, std::size_t size, int depth) {
    if (depth > kMaxDepth || object[size - 1] != 0) {
        return false;
    }
    const std::size_t end = size - 1; // where the terminator stands
    std::size_t at = sizeof(std::int32_t);
    while (at < end) {
        const auto type = static_cast<BSONType>(object[at]);
        at = nameEnd(object, at + 1, end);
        if (at++ == end) {
            return false;
        }
        const std::size_t left = end - at;
        if (const std::size_t fixed = fixedSize(type); fixed != SIZE_MAX) {
            if (fixed > left || (type == BSONType::Bool && static_cast<unsigned char>(object[at]) > 1)) {
                return false;
            }
            at += fixed;
            continue;
        }
        if (left < sizeof(std::int32_t)) {
            return false;
        }
        const auto length = load<std::int32_t>(object + at);
        if (type == BSONType::String) {
            if (length < 1 || static_cast<std::size_t>(length) > left - sizeof(std::int32_t) ||
                object[at + sizeof(std::int32_t) + length - 1] != 0) {
                return false;
            }
            at += sizeof(std::int32_t) + length;
        } else if (type == BSONType::Object || type == BSONType::Array) {
            if (length < BSONObj::kEmptySize || static_cast<std::size_t>(length) > left ||
                !isPlainlyWellFormed(object + at, length, depth + 1)) {
                return false;
            }
            at += length;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

BSONObj validate(std::string_view bytes) {
    if (bytes.size() < BSONObj::kEmptySize || std::cmp_not_equal(load<std::int32_t>(bytes.data()), bytes.size())) {
        throw assertion(assertion::kMalformed, "BSON document does not have the length it states");
    }
    BSONObj document(bytes.data());
    if (!isPlainlyWellFormed(bytes.data(), bytes.size(), 1)) {
        walk(document, 1);
    }
    return document;
}

} // namespace bson
