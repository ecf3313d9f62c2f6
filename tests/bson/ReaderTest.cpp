/*
 * Pins how elements and objects are read back: lenient number conversion against strict typed
 * access, lookup by name and by dotted path, ownership of the bytes, and rendering as text.
 * Documents come from the `doc` and `array` helpers, or from raw hex where a test must alter a
 * byte itself.
 */
#include "bson/Assertion.h"
#include "support/Bytes.h"

#include <climits>
#include <cmath>

#include <gmock/gmock.h>

namespace bson {
namespace {

using namespace std::string_literals;
using support::array;
using support::doc;
using testing::Property;
using testing::Throws;

TEST(BsonElement, ConvertsNumbersLeniently) {
    // Doubles lose their fraction towards zero; one out of range, or NaN, gives the minimum of the
    // target type, even when it is too large. A 64-bit integer read as int keeps its low 32 bits
    // instead, so 2^32 + 5 gives 5. Booleans, text and null count as 0.
    const struct {
        support::Value value;
        int asInt;
        long long asLong;
    } cases[] = {
        {-5, -5, -5},
        {2.9, 2, 2},
        {-2.9, -2, -2},
        {(1LL << 32) + 5, 5, (1LL << 32) + 5},
        {2147483647.9, INT_MAX, INT_MAX},
        {2147483648.0, INT_MIN, 2147483648},
        {1e300, INT_MIN, LLONG_MIN},
        {std::nan(""), INT_MIN, LLONG_MIN},
        {true, 0, 0},
        {"12", 0, 0},
        {nullptr, 0, 0},
    };
    for (const auto& [value, asInt, asLong] : cases) {
        const BSONObj object = doc({{"v", value}});
        EXPECT_EQ(object["v"].numberInt(), asInt) << object.toString();
        EXPECT_EQ(object["v"].numberLong(), asLong) << object.toString();
    }
    EXPECT_FALSE(doc({{"v", 1}})["v"].boolean());
}

TEST(BsonElement, StrictReadersThrowOnAnotherType) {
    const BSONObj object = doc({{"n", 1}});
    EXPECT_THAT([&] { object["n"].embeddedObject(); }, Throws<assertion>(Property(&assertion::code, 10065)));
    EXPECT_THROW(object["n"].string(), assertion);
    EXPECT_THROW(object["absent"].string(), assertion);
}

TEST(BsonObject, FindsTheFirstElementOfAName) {
    const BSONObj object =
        doc({{"null", nullptr}, {"a", 1}, {"a", 2}, {"s", "x\0y"s}, {"o", doc({{"list", array({4, 5})}})}});
    EXPECT_EQ(object.nFields(), 5);
    EXPECT_TRUE(object["null"].isNull());
    EXPECT_EQ(object["a"].numberInt(), 1);
    EXPECT_EQ(object["s"].string(), "x\0y"s);
    EXPECT_EQ(object.getFieldDotted("o.list.1").numberInt(), 5);
    EXPECT_TRUE(object.getFieldDotted("a.b").eoo());
    // hasField takes the dot as part of the name; getFieldDotted is what walks a path.
    EXPECT_FALSE(object.hasField("o.list"));
}

TEST(BsonObject, AnOwnedCopyOutlivesTheBytesItViewed) {
    std::string bytes = support::fromHex("0C000000 10 6100 01000000 00");
    const BSONObj view(bytes.data());
    const BSONObj owned = view.getOwned();
    // Offset 7 is the low byte of the value, after the length (4), the type (1) and "a" with its
    // zero (2). The view sees the change, the owned copy does not.
    bytes[7] = 2;
    EXPECT_EQ(view, doc({{"a", 2}}));
    EXPECT_EQ(owned, doc({{"a", 1}}));
    EXPECT_EQ(owned.getOwned().objdata(), owned.objdata());
}

TEST(BsonObject, RendersOnOneLine) {
    EXPECT_EQ(BSONObj().toString(), "{}");
    // 0x5C, a backslash in ASCII, is here the second byte of a GBK character and must come out
    // unescaped.
    EXPECT_EQ(doc({{"s", "a\n\xD5\x5C"}, {"l", array({1, 2.5, false, nullptr, doc()})}}).toString(),
              "{\"s\": \"a\\x0a\xD5\x5C\", \"l\": [1, 2.5, false, null, {}]}");
}

} // namespace
} // namespace bson
